#include "XXMLDocument.h"

#include "XException.h"
#include "XMLEntity.h"
#include "text/UTF16.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
}

// One pass over the text; the open elements are the chain from the document's cursor up to the root, so
// nesting depth costs no stack.
class Parser {
public:
    Parser(XXMLDocument &document, std::string_view text) : document_(document), text_(text) {
        lastChild_ = document.cursor->firstChild;
        while (lastChild_ && lastChild_->nextSibling)
            lastChild_ = lastChild_->nextSibling;
    }

    void Run() {
        for (;;) {
            CharacterData();
            if (pos_ >= text_.size())
                return;
            if (StartsWith("<!--")) {
                SkipPast(4, "-->");
            } else if (StartsWith("<![")) {
                if (!StartsWith("<![CDATA["))
                    XThrow(kXMLSyntaxError);
                SkipPast(9, "]]>");
            } else if (StartsWith("<!")) {
                XThrow(kXMLSyntaxError);
            } else if (StartsWith("<?")) {
                SkipPast(2, "?>");
            } else if (StartsWith("</")) {
                ClosingTag();
            } else {
                StartTag();
            }
        }
    }

private:
    char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    bool StartsWith(std::string_view markup) const { return text_.substr(pos_).starts_with(markup); }

    void SkipWhitespace() {
        while (IsWhitespace(Peek()))
            ++pos_;
    }

    std::string_view ReadName() {
        const size_t start = pos_;
        while (IsNameChar(Peek()))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // Skips the opening of `length` bytes and everything up to and including `terminator`.
    void SkipPast(size_t length, std::string_view terminator) {
        const size_t end = text_.find(terminator, pos_ + length);
        if (end == std::string_view::npos)
            XThrow(kXMLSyntaxError);
        pos_ = end + terminator.size();
    }

    void CharacterData() {
        const size_t end = std::min(text_.find('<', pos_), text_.size());
        const std::string_view run = text_.substr(pos_, end - pos_);
        pos_ = end;
        for (char c : run) {
            if (!IsWhitespace(c)) {
                document_.cursor->text = DecodeXMLText(run);
                return;
            }
        }
    }

    void ClosingTag() {
        pos_ += 2;
        SkipWhitespace();
        ReadName();
        SkipWhitespace();
        if (Peek() != '>')
            XThrow(kXMLSyntaxError);
        ++pos_;
        CloseElement();
    }

    void StartTag() {
        ++pos_;
        SkipWhitespace();
        if (!IsNameChar(Peek()))
            XThrow(kXMLSyntaxError);
        OpenElement(ReadName());
        if (Peek() == '>') {
            ++pos_;
            return;
        }
        if (Peek() == '/' && Peek(1) == '>') {
            pos_ += 2;
            CloseElement();
            return;
        }
        if (!IsWhitespace(Peek()))
            XThrow(kXMLSyntaxError);
        for (;;) {
            SkipWhitespace();
            const char c = Peek();
            if (c == '/') {
                if (Peek(1) != '>')
                    XThrow(kXMLSyntaxError);
                pos_ += 2;
                CloseElement();
                return;
            }
            if (c == '>') {
                ++pos_;
                return;
            }
            if (!IsNameChar(c))
                XThrow(kXMLSyntaxError);
            Attribute();
        }
    }

    void Attribute() {
        auto attribute = std::make_unique<XXMLAttribute>();
        attribute->name = ReadName();
        SkipWhitespace();
        if (Peek() != '=')
            XThrow(kXMLSyntaxError);
        ++pos_;
        SkipWhitespace();
        const char quote = Peek();
        if (quote != '"' && quote != '\'')
            XThrow(kXMLSyntaxError);
        ++pos_;
        const size_t end = text_.find(quote, pos_);
        if (end == std::string_view::npos)
            XThrow(kXMLSyntaxError);
        attribute->value = DecodeXMLText(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        attribute->next = document_.cursor->attributes;
        document_.cursor->attributes = attribute.release();
    }

    // Appends a new element as the cursor's last child and makes it the cursor.
    void OpenElement(std::string_view name) {
        auto element = std::make_unique<XXMLElement>();
        element->name = name;
        element->parent = document_.cursor;
        XXMLElement *added = element.release();
        if (lastChild_)
            lastChild_->nextSibling = added;
        else
            document_.cursor->firstChild = added;
        document_.cursor = added;
        lastChild_ = nullptr;
    }

    // The cursor moves to its parent, whose last child it is; at the root it stays.
    void CloseElement() {
        if (document_.cursor == &document_)
            return;
        lastChild_ = document_.cursor;
        document_.cursor = document_.cursor->parent;
    }

    XXMLDocument &document_;
    std::string_view text_;
    size_t pos_ = 0;
    XXMLElement *lastChild_; // the cursor's last child, so that appending costs nothing however wide
};

} // namespace

XXMLDocument::XXMLDocument() : cursor(this) {}

XXMLDocument::~XXMLDocument() {
    if (!ownsChildren)
        firstChild = nullptr;
}

void XXMLDocument::Parse(const char *bytes, size_t length) {
    const std::optional<std::string> converted = ConvertUTF16ToUTF8(bytes, length);
    std::string_view text = converted ? std::string_view(*converted) : std::string_view(bytes, length);
    text = text.substr(0, text.find('\0'));
    Parser(*this, text).Run();
}
