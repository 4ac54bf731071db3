# Libraries from Debian's packages (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(JXR REQUIRED IMPORTED_TARGET libjxr)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
# libplist 2.3 gave plist_from_memory the format it read and freed written lists with plist_mem_free
# (Cadmel/resource/XLibplistCalls.cpp).
if(PLIST_VERSION VERSION_GREATER_EQUAL 2.3)
    set_property(TARGET PkgConfig::PLIST APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FOLIVO_PLIST_2_3_API=1)
endif()
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(OPENEXR REQUIRED IMPORTED_TARGET OpenEXR)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
# Tests read `qpdf --json` output.
find_package(nlohmann_json 3 REQUIRED)
# The kit's image pipeline: scaling, stamps and metadata.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
# Compression of the PDF streams cairo leaves uncompressed.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
