// An incremental update appended to a finished PDF: new and replaced objects, a cross-reference section
// for them and a trailer that points back to the previous one. The file may end in a classic table, or in
// a cross-reference stream whose objects may lie in object streams (FlateDecode or no filter, no
// predictor): the update then ends in a cross-reference stream too. The earlier bytes of the file are
// never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XPDFIncrementalUpdate {
public:
    // Reads the last cross-reference section and trailer of the file behind the descriptor, which is open
    // for reading and writing; false when the file does not end in one.
    bool Read(int fd);

    int32_t RootObject() const { return m_Root; }
    // The body of an object listed in the table read (the text between "obj" and "endobj"), or nullopt.
    std::optional<std::string> ReadObject(int32_t number);
    // The same up to the object's stream data when it has some (`stream` tells), so that only its
    // dictionary is read.
    std::optional<std::string> ReadObjectDictionary(int32_t number, bool &stream);
    // The dictionary and data of a stream object outside object streams, its data decoded when it has no
    // filter or FlateDecode without parameters; false for other objects and filters.
    bool ReadStreamObject(int32_t number, std::string &dictionary, std::string &data);
    // Object numbers of the table read are below this.
    int32_t TableSize() const { return static_cast<int32_t>(m_Offsets.size()); }

    // Adds an object to the update and returns its new number.
    int32_t AddObject(std::string body);
    // Writes a new version of an existing object.
    void ReplaceObject(int32_t number, std::string body);
    void SetInfo(int32_t number) { m_Info = number; }

    // Appends the objects, the cross-reference section and the trailer. On failure the file is cut back
    // to its length before the update and false is returned, with errno saying why the write failed.
    bool Write();

private:
    // An object stream's decoded data, and where each of its objects starts in it.
    struct ObjectStream {
        std::string data;
        std::vector<std::pair<int32_t, size_t>> objects;
    };

    bool ReadTable(std::string_view text);
    bool ReadXRefStream();
    bool ReadTrailer(std::string_view dictionary);
    std::optional<std::string> ReadObjectText(int32_t number, bool beforeStream, bool &stream);
    // The dictionary and decoded data of the stream object at `offset` (not inside an object stream).
    bool ReadStream(int64_t offset, std::string &dictionary, std::string &data);
    const ObjectStream *FindObjectStream(int32_t number);
    // The trailer's entries of the update, the section as a classic table with its trailer, and as a
    // cross-reference stream at `offset` (which takes the next object number).
    std::string TrailerEntries() const;
    std::string ClassicSection(const std::vector<std::pair<int32_t, int64_t>> &offsets) const;
    std::string XRefStreamSection(int64_t offset, std::vector<std::pair<int32_t, int64_t>> offsets);

    int m_FD = -1;
    int64_t m_Length = 0;
    int64_t m_PreviousTable = 0;
    int32_t m_Size = 0;
    int32_t m_Root = 0;
    // The trailer's /Root value as written ("12 0 R").
    std::string m_RootReference;
    int32_t m_Info = 0;
    // Byte offset of each object number in use, -1 for free numbers and those in object streams.
    std::vector<int64_t> m_Offsets;
    // The object stream holding each object number (0: none), from a cross-reference stream.
    std::vector<int32_t> m_InObjectStream;
    bool m_XRefStream = false;
    std::vector<std::pair<int32_t, ObjectStream>> m_ObjectStreams;
    std::vector<std::pair<int32_t, std::string>> m_Objects;
};
