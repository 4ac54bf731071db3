// An incremental update appended to a finished PDF that ends in a classic cross-reference table: new and
// replaced objects, a cross-reference section for them and a trailer that points back to the previous
// one. The earlier bytes of the file are never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class XPDFIncrementalUpdate {
public:
    // Reads the last cross-reference table and trailer of the file behind the descriptor, which is open
    // for reading and writing; false when the file does not end in one.
    bool Read(int fd);

    int32_t RootObject() const { return m_Root; }
    // The body of an object listed in the table read (the text between "obj" and "endobj"), or nullopt.
    std::optional<std::string> ReadObject(int32_t number);
    // The same up to the object's stream data when it has some (`stream` tells), so that only its
    // dictionary is read.
    std::optional<std::string> ReadObjectDictionary(int32_t number, bool &stream);
    // Object numbers of the table read are below this.
    int32_t TableSize() const { return static_cast<int32_t>(m_Offsets.size()); }

    // Adds an object to the update and returns its new number.
    int32_t AddObject(std::string body);
    // Writes a new version of an existing object.
    void ReplaceObject(int32_t number, std::string body);
    void SetInfo(int32_t number) { m_Info = number; }

    // Appends the objects, the cross-reference section and the trailer. On failure the file is cut back
    // to its length before the update and false is returned.
    bool Write();

private:
    std::optional<std::string> ReadObjectText(int32_t number, bool beforeStream, bool &stream);

    int m_FD = -1;
    int64_t m_Length = 0;
    int64_t m_PreviousTable = 0;
    int32_t m_Size = 0;
    int32_t m_Root = 0;
    // The trailer's /Root value as written ("12 0 R").
    std::string m_RootReference;
    int32_t m_Info = 0;
    // Byte offset of each object number in use, -1 for free numbers.
    std::vector<int64_t> m_Offsets;
    std::vector<std::pair<int32_t, std::string>> m_Objects;
};
