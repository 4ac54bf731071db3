// The image-to-image converters: an image file into another format, with resizing, turning, flipping,
// colour models, sharpening and stamps, written as a file or handed back as an image.
#pragma once

#include "kit/ImageConversion.h"
#include "kit/ImageConversionContext.h"

#include <cstdint>

// Every image of the source in the output format and resolution (options.resolution; 0 keeps the
// source's), pixels as stored with their orientation. Several images go into a folder named like the
// destination without its extension, one file each; PDF puts them on the pages of one file. Each image is
// decoded, written and released before the next; a source that fails to decode after some were written
// leaves none of them. False for a missing record, source or destination, an unreadable source, or an
// image that could not be written.
bool ChangeImageFormat(ImageConversion *conversion);
// The source's first image resized, redrawn and written to destinationURL (or handed back in resultImage
// with returnImage). False for a missing record or source, a missing destination without returnImage, an
// unreadable source, or an image that could not be made or written.
bool ConvertImageFile(ImageConversion *conversion);

// The resolution and the target size in pixels (`width` x `height`) from the resize options.
void ResizeTarget(ImageConversionContext &context, const ImageResizeOptions &resizeOptions, double &width,
                  double &height);
// ResizeTarget, then ConvertImageRepresentations.
bool ConvertImageWithResize(ImageConversionContext &context, const ImageResizeOptions &resizeOptions);
// The current representation at target `width` x `height` pixels; its samples are released once it is
// redrawn. False without one.
bool ConvertCurrentRepresentation(ImageConversionContext &context, const ImageResizeOptions &resizeOptions,
                                  double width, double height);
// The first representation (every one while an encoded-data handler is set) at target `width` x `height`
// pixels; the result of the last one.
bool ConvertImageRepresentations(ImageConversionContext &context, ImageResizeOptions resizeOptions,
                                 double width, double height);
// Lets the caller refill the resize options for the next representation and derives its target.
void PrepareNextRepresentation(ImageConversionContext &context, double &width, double &height,
                               ImageResizeOptions &resizeOptions);
// Every representation written as it is stored (ChangeImageFormat's road).
bool ConvertImageRepresentationsAsIs(ImageConversionContext &context);
// Every page of the PDF read as an image (pdfImageRep), drawn at twice its size, written as it is into the
// folder outputURL as "NAME-001.EXT" and on (NAME the source file's name without extension); the result of
// the last page.
bool ConvertPDFImageRepPages(ImageConversionContext &context);
