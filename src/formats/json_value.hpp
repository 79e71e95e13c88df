// The value tree of JSON job and master-data documents. A document is parsed once into a flat
// array of nodes linked by index (no recursion to build, copy, free or write it), keeping what a
// library DOM drops: the members of an object in document order, every occurrence of a repeated
// key (lookups take the first), and the literal text of every number ("7.10" stays "7.10").
//
// One document is read by one thread at a time; handles (TJsonValue) live as long as it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// A structural fault of a document: a value of another kind where a reader needs an object or
// an array. The readers let it through to their caller, which ends the job's parsing with it.
class EJsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TJsonKind : uint8_t { jkNull, jkFalse, jkTrue, jkNumber, jkString, jkArray, jkObject };

// Nesting deeper than this is not read: such a text counts as no JSON.
inline constexpr int kJsonMaxDepth = 512;

class TJsonDocument;

// A handle of one value of a document; the default handle is "none" (no value).
class TJsonValue {
public:
    TJsonValue() = default;

    explicit operator bool() const noexcept { return FDoc != nullptr; }
    TJsonKind Kind() const noexcept;
    bool IsObject() const noexcept { return FDoc != nullptr && Kind() == TJsonKind::jkObject; }
    bool IsArray() const noexcept { return FDoc != nullptr && Kind() == TJsonKind::jkArray; }
    bool IsNull() const noexcept { return FDoc != nullptr && Kind() == TJsonKind::jkNull; }

    // A string's value or a number's literal; empty for any other kind.
    std::string_view Text() const noexcept;
    // A number's value (finite); 0 for any other kind.
    double Number() const noexcept;
    // The key of a member of an object; empty otherwise.
    std::string_view Key() const noexcept;

    // Children of an array or object in document order: FirstChild, then NextSibling until none.
    TJsonValue FirstChild() const noexcept;
    TJsonValue NextSibling() const noexcept;
    // Number of children (items or members).
    std::size_t Size() const noexcept;

    // The first member named key of an object; none when absent or when this is no object.
    TJsonValue Member(std::string_view key) const noexcept;

    // Checked access: EJsonTypeError unless the value is of that kind. what names the use.
    const TJsonValue& CheckObject(std::string_view what) const;
    const TJsonValue& CheckArray(std::string_view what) const;

    // The value as compact JSON text (members in document order, numbers as their literals).
    std::string Dump() const;
    void AppendDump(std::string& out) const;

    bool operator==(const TJsonValue&) const = default;

private:
    friend class TJsonDocument;
    TJsonValue(const TJsonDocument* doc, uint32_t index) noexcept : FDoc(doc), FIndex(index) {}

    const TJsonDocument* FDoc = nullptr;
    uint32_t FIndex = 0;
};

class TJsonDocument {
public:
    // The document of text; null when the text is not one JSON value (error says why and where).
    static std::unique_ptr<TJsonDocument> Parse(std::string_view text, std::string* error = nullptr);

    TJsonValue Root() const noexcept { return TJsonValue(this, 0); }

    // Leaves a child of an array or object out of the document (its later siblings move up).
    void Remove(TJsonValue child);

    std::size_t NodeCount() const noexcept { return FNodes.size(); }

private:
    friend class TJsonValue;
    friend class TJsonBuilder;

    static constexpr uint32_t kNone = 0;  // node 0 is the root, never a child or sibling

    struct TNode {
        TJsonKind kind = TJsonKind::jkNull;
        uint32_t parent = kNone;
        uint32_t firstChild = kNone;
        uint32_t lastChild = kNone;
        uint32_t next = kNone;
        uint32_t count = 0;    // children
        uint32_t keyOff = 0;   // into FText: the member's key
        uint32_t keyLen = 0;
        uint32_t textOff = 0;  // into FText: string value or number literal
        uint32_t textLen = 0;
        double number = 0;
    };

    TJsonDocument() = default;

    std::vector<TNode> FNodes;
    std::string FText;  // every key, string and number literal, one after the other
};

inline TJsonKind TJsonValue::Kind() const noexcept { return FDoc->FNodes[FIndex].kind; }

}  // namespace trv
