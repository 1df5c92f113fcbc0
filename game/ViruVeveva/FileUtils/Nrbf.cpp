/*
 * Encodes a stored graph as a byte stream and decodes such a stream back, with writer and reader
 * walking the same sequence of records. WriteSaveGraph picks the graph's form and appends it
 * through one Writer: header, shared prefix, one element and an end record, or just header, null
 * record and end record. ReadSaveGraph compares the input field by field through one Reader, which
 * holds the read position and the first error, so each step returns a plain bool and a chain stops
 * at its first mismatch. The constants and the order of fields are shared knowledge: a change to
 * what one side writes needs the same change in the side that reads it.
 */
#include "ViruVeveva/FileUtils/Nrbf.h"

#include <fmt/format.h>

#include <utility>

namespace ViruVeveva::FileUtils::Nrbf {

namespace {

// Record types.
constexpr std::uint8_t SerializationHeader = 0x00;
constexpr std::uint8_t ClassWithId = 0x01;
constexpr std::uint8_t ClassWithMembersAndTypes = 0x05;
constexpr std::uint8_t BinaryArray = 0x07;
constexpr std::uint8_t MemberPrimitiveTyped = 0x08;
constexpr std::uint8_t MemberReference = 0x09;
constexpr std::uint8_t ObjectNull = 0x0A;
constexpr std::uint8_t MessageEnd = 0x0B;
constexpr std::uint8_t BinaryLibrary = 0x0C;
constexpr std::uint8_t ArraySingleObject = 0x10;

// BinaryTypeEnum, PrimitiveTypeEnum and BinaryArrayTypeEnum values used here.
constexpr std::uint8_t BinaryTypePrimitive = 0;
constexpr std::uint8_t BinaryTypeClass = 4;
constexpr std::uint8_t BinaryTypeObjectArray = 5;
constexpr std::uint8_t PrimitiveBoolean = 1;
constexpr std::uint8_t PrimitiveInt32 = 8;
constexpr std::uint8_t ArrayTypeSingle = 0;

// Ids in the order the serializer hands them out: root, library, object[], the enum array, and
// the boxed entries counting down from -5 (value-type objects get negative ids).
constexpr std::int32_t NullRootId = 0;
constexpr std::int32_t RootId = 1;
constexpr std::int32_t LibraryId = 2;
constexpr std::int32_t ObjectArrayId = 3;
constexpr std::int32_t EnumArrayId = 4;
// Also serves as the metadata id that later entries point back to, since the first entry is the
// one that carries the class description.
constexpr std::int32_t FirstEntryId = -5;
constexpr std::int32_t HeaderId = -1;
constexpr std::int32_t MajorVersion = 1;
constexpr std::int32_t MinorVersion = 0;

// Encoded size of a LengthPrefixedString.
std::uint64_t StringBytes(std::string_view text) {
    // One prefix byte covers lengths up to 127, and each further 7 bits add a byte. A 200-byte
    // text needs 2 prefix bytes, so the result is 202.
    std::uint64_t prefix = 1;
    for (auto length = static_cast<std::uint64_t>(text.size()); length >= 0x80; length >>= 7) {
        ++prefix;
    }
    return prefix + text.size();
}

// Encoded sizes of the array entries, used to bound a length field by the bytes present.
std::uint64_t FirstEntryBytes(std::string_view enumClass) {
    // In order: record type, object id, class name, member count, member name, member type,
    // primitive type, library id and value. The sum must match what WriteEnumArray emits for entry
    // 0. "value__" takes 8 bytes, so the total is 27 plus the encoded class name.
    return 1 + 4 + StringBytes(enumClass) + 4 + StringBytes(EnumValueMemberName) + 1 + 1 + 4 + 4;
}
// Record type, object id, metadata id and value: 13 bytes.
constexpr std::uint64_t LaterEntryBytes = 1 + 4 + 4 + 4;

// Append-only buffer that the Write functions share, so the order of calls is the order of bytes
// in the file.
class Writer {
  public:
    void Byte(std::uint8_t value) { out.push_back(value); }
    // Little-endian, whatever the host's byte order. The conversion to unsigned keeps the two's
    // complement bits: -5 becomes FB FF FF FF.
    void Int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(bits >> shift));
    }
    // LengthPrefixedString: 7-bit encoded byte count, then the UTF-8 bytes.
    void String(std::string_view text) {
        auto length = static_cast<std::uint32_t>(text.size());
        // The low 7 bits go first, and the high bit says that another byte follows. A length of
        // 200 is written as C8 01.
        while (length >= 0x80) {
            Byte(static_cast<std::uint8_t>(length | 0x80));
            length >>= 7;
        }
        Byte(static_cast<std::uint8_t>(length));
        out.insert(out.end(), text.begin(), text.end());
    }
    // Moves the buffer out, so this has to be the last call on the writer.
    std::vector<std::uint8_t> Take() { return std::move(out); }

  private:
    std::vector<std::uint8_t> out;
};

// 17 bytes: the record type and four integers. The root id tells the reader which form follows, 0
// for a null object and 1 for a GameSaveArray.
void WriteHeader(Writer& w, std::int32_t rootId) {
    w.Byte(SerializationHeader);
    w.Int32(rootId);
    w.Int32(HeaderId);
    w.Int32(MajorVersion);
    w.Int32(MinorVersion);
}

// Header, library, the GameSaveArray root and the object[1] that holds its one element.
void WriteSaveArrayPrefix(Writer& w, std::string_view library) {
    // The library record comes before the class record, which refers to it by id.
    WriteHeader(w, RootId);
    w.Byte(BinaryLibrary);
    w.Int32(LibraryId);
    w.String(library);

    w.Byte(ClassWithMembersAndTypes);
    w.Int32(RootId);
    w.String(SaveArrayClassName);
    w.Int32(1);
    w.String(SaveArrayMemberName);
    w.Byte(BinaryTypeObjectArray);
    w.Int32(LibraryId);
    // The member's value is just a reference; the array with that id is the next record.
    w.Byte(MemberReference);
    w.Int32(ObjectArrayId);

    w.Byte(ArraySingleObject);
    w.Int32(ObjectArrayId);
    // The array's length. Its one element is not written here, so the caller must append exactly
    // one right after this call.
    w.Int32(1);
}

// Writes element 0 as a reference, then the array itself. An empty array still carries its length
// and element class but no entries. The caller has already checked the size, so the length and the
// entry ids fit in 32 bits.
void WriteEnumArray(Writer& w, const EnumValues& values, std::string_view enumClass) {
    // The array is referenced from the object[] and follows it at top level.
    w.Byte(MemberReference);
    w.Int32(EnumArrayId);

    w.Byte(BinaryArray);
    w.Int32(EnumArrayId);
    w.Byte(ArrayTypeSingle);
    w.Int32(1);
    w.Int32(static_cast<std::int32_t>(values.size()));
    w.Byte(BinaryTypeClass);
    w.String(enumClass);
    w.Int32(LibraryId);

    // Every entry is a boxed enum object of its own; the first carries the class metadata,
    // the later ones point back to it.
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Entry 0 gets -5, entry 1 gets -6, entry 2 gets -7. The subtraction is done in 64 bits
        // and then narrowed.
        const auto id = static_cast<std::int32_t>(FirstEntryId - static_cast<std::int64_t>(i));
        if (i == 0) {
            w.Byte(ClassWithMembersAndTypes);
            w.Int32(id);
            w.String(enumClass);
            w.Int32(1);
            w.String(EnumValueMemberName);
            w.Byte(BinaryTypePrimitive);
            w.Byte(PrimitiveInt32);
            w.Int32(LibraryId);
        } else {
            w.Byte(ClassWithId);
            w.Int32(id);
            w.Int32(FirstEntryId);
        }
        w.Int32(values[i]);
    }
}

// A name from the data as it may appear in an error: printable ASCII only, kept short.
std::string Printable(std::string_view text) {
    // Counts the characters taken from the data; a longer name comes out as 80 characters plus the
    // three dots.
    constexpr std::size_t MaxShown = 80;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < MaxShown; ++i) {
        const char c = text[i];
        // Bytes of 0x80 and up become '?' whether char is signed or not: as negative values they
        // fail the first test, as large ones the second.
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    if (text.size() > MaxShown) out += "...";
    return out;
}

// Cursor over bytes it does not own, so the input must outlive it. Every read checks Remaining()
// before moving, which keeps pos within the data and the subtraction in Remaining() from wrapping.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : bytes(data) {}

    const std::string& Error() const { return error; }
    std::size_t Remaining() const { return bytes.size() - pos; }
    /// The next byte without consuming it; -1 at the end of data.
    int Peek() const { return Remaining() > 0 ? bytes[pos] : -1; }

    bool Fail(std::string_view what) { return FailAt(pos, what); }
    // Keeps the first error, the one nearest the cause, and ignores later ones. The result is
    // always false so that callers can return it directly.
    bool FailAt(std::size_t offset, std::string_view what) {
        if (error.empty()) error = fmt::format("offset {:#x}: {}", offset, what);
        return false;
    }
    std::size_t Position() const { return pos; }

    bool ReadByte(std::uint8_t& value) {
        if (Remaining() < 1) return Fail("unexpected end of data");
        value = bytes[pos++];
        return true;
    }

    bool ReadInt32(std::int32_t& value) {
        // Checked for all four bytes at once, so a short read leaves both the position and the
        // value as they were.
        if (Remaining() < 4) return Fail("unexpected end of data");
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[pos + i]) << (8 * i);
        pos += 4;
        value = static_cast<std::int32_t>(bits);
        return true;
    }

    bool ExpectRecord(std::uint8_t type, std::string_view name) {
        const std::size_t at = pos;
        std::uint8_t found = 0;
        if (!ReadByte(found)) return false;
        if (found == type) return true;
        // Going back before Fail makes the reported offset that of the mismatched byte, not the
        // one after it. The other Expect functions do the same.
        pos = at;
        return Fail(fmt::format("expected {} record ({:#04x}), found {:#04x}", name, type, found));
    }

    bool ExpectByte(std::uint8_t expected, std::string_view field) {
        const std::size_t at = pos;
        std::uint8_t found = 0;
        if (!ReadByte(found)) return false;
        if (found == expected) return true;
        pos = at;
        return Fail(fmt::format("{} is {}, expected {}", field, found, expected));
    }

    bool ExpectInt32(std::int32_t expected, std::string_view field) {
        const std::size_t at = pos;
        std::int32_t found = 0;
        if (!ReadInt32(found)) return false;
        if (found == expected) return true;
        pos = at;
        return Fail(fmt::format("{} is {}, expected {}", field, found, expected));
    }

    bool ExpectString(std::string_view expected, std::string_view field) {
        // Start of the length prefix, the offset reported for a bad prefix, length or text.
        const std::size_t at = pos;
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t part = 0;
            if (!ReadByte(part)) return false;
            // The fifth byte can add only three bits, which caps the length at 0x7FFFFFFF. A set
            // continuation bit also exceeds 0x07, so the loop never reaches a sixth byte.
            if (shift == 28 && part > 0x07) {
                pos = at;
                return Fail(fmt::format("{} has a bad length prefix", field));
            }
            length |= static_cast<std::uint32_t>(part & 0x7F) << shift;
            if ((part & 0x80) == 0) break;
        }
        // Has to come before the view below is built, which would otherwise reach past the input.
        if (length > Remaining()) {
            pos = at;
            return Fail(fmt::format("{} length {} runs past the end of data", field, length));
        }
        // A view into the input: the name is compared in place and copied only, shortened, for an
        // error message.
        const std::string_view found(reinterpret_cast<const char*>(bytes.data() + pos), length);
        if (found != expected) {
            pos = at;
            return Fail(
                fmt::format("{} is \"{}\", expected \"{}\"", field, Printable(found), expected));
        }
        pos += length;
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::string error;
};

// Mirrors WriteSaveArrayPrefix without the header, which ReadSaveGraph consumes itself because the
// root id decides whether this prefix follows at all. On success the next byte starts element 0.
bool ReadSaveArrayPrefix(Reader& r, std::string_view library) {
    return r.ExpectRecord(BinaryLibrary, "BinaryLibrary") &&
           r.ExpectInt32(LibraryId, "library id") && r.ExpectString(library, "library name") &&
           r.ExpectRecord(ClassWithMembersAndTypes, "ClassWithMembersAndTypes") &&
           r.ExpectInt32(RootId, "root object id") &&
           r.ExpectString(SaveArrayClassName, "class name") && r.ExpectInt32(1, "member count") &&
           r.ExpectString(SaveArrayMemberName, "member name") &&
           r.ExpectByte(BinaryTypeObjectArray, "member type") &&
           r.ExpectInt32(LibraryId, "member library id") &&
           r.ExpectRecord(MemberReference, "MemberReference") &&
           r.ExpectInt32(ObjectArrayId, "member reference id") &&
           r.ExpectRecord(ArraySingleObject, "ArraySingleObject") &&
           r.ExpectInt32(ObjectArrayId, "object array id") &&
           r.ExpectInt32(1, "object array length");
}

bool ReadBool(Reader& r, bool& value) {
    std::uint8_t raw = 0;
    if (!r.ExpectRecord(MemberPrimitiveTyped, "MemberPrimitiveTyped") ||
        !r.ExpectByte(PrimitiveBoolean, "primitive type")) {
        return false;
    }
    // Remembered because ReadByte moves past the value, while the error should point at it.
    const std::size_t at = r.Position();
    if (!r.ReadByte(raw)) return false;
    if (raw > 1) return r.FailAt(at, fmt::format("bool value byte is {}, expected 0 or 1", raw));
    value = raw == 1;
    return true;
}

// Mirrors WriteEnumArray. On failure `values` may already hold some entries, so the caller must go
// by the result.
bool ReadEnumArray(Reader& r, EnumValues& values, std::string_view enumClass) {
    std::int32_t length = 0;
    std::size_t lengthAt = 0;
    if (!r.ExpectRecord(MemberReference, "MemberReference") ||
        !r.ExpectInt32(EnumArrayId, "element reference id") ||
        !r.ExpectRecord(BinaryArray, "BinaryArray") ||
        !r.ExpectInt32(EnumArrayId, "enumeration array id") ||
        !r.ExpectByte(ArrayTypeSingle, "array kind") || !r.ExpectInt32(1, "array rank")) {
        return false;
    }
    // Kept for two errors: a negative length, and one too large for the input, which is found only
    // after more fields have been read.
    lengthAt = r.Position();
    if (!r.ReadInt32(length)) return false;
    if (length < 0) return r.FailAt(lengthAt, fmt::format("negative array length {}", length));
    if (!r.ExpectByte(BinaryTypeClass, "array element type") ||
        !r.ExpectString(enumClass, "array element class") ||
        !r.ExpectInt32(LibraryId, "array element library id")) {
        return false;
    }
    const auto count = static_cast<std::uint64_t>(length);
    // With a 20-character class name the first entry takes 48 bytes, so three entries need 48 + 2
    // * 13 = 74. Zero is handled apart because count - 1 would wrap.
    const std::uint64_t needed =
        count == 0 ? 0 : FirstEntryBytes(enumClass) + (count - 1) * LaterEntryBytes;
    if (needed > r.Remaining()) {
        return r.FailAt(lengthAt,
                        fmt::format("array length {} needs more bytes than remain", length));
    }
    // Comes after the size check, so a forged length cannot cause a huge allocation: each entry
    // reserves 4 bytes and takes at least 13 in the input.
    values.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto id = static_cast<std::int32_t>(FirstEntryId - static_cast<std::int64_t>(i));
        if (i == 0) {
            if (!r.ExpectRecord(ClassWithMembersAndTypes, "ClassWithMembersAndTypes") ||
                !r.ExpectInt32(id, "entry id") || !r.ExpectString(enumClass, "entry class name") ||
                !r.ExpectInt32(1, "entry member count") ||
                !r.ExpectString(EnumValueMemberName, "entry member name") ||
                !r.ExpectByte(BinaryTypePrimitive, "entry member type") ||
                !r.ExpectByte(PrimitiveInt32, "entry primitive type") ||
                !r.ExpectInt32(LibraryId, "entry library id")) {
                return false;
            }
        } else if (!r.ExpectRecord(ClassWithId, "ClassWithId") || !r.ExpectInt32(id, "entry id") ||
                   !r.ExpectInt32(FirstEntryId, "entry metadata id")) {
            return false;
        }
        std::int32_t value = 0;
        if (!r.ReadInt32(value)) return false;
        values.push_back(value);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> WriteSaveGraph(const SaveGraph& graph, const GraphNames& names) {
    Writer w;
    if (std::holds_alternative<NullObject>(graph)) {
        // This form names no library or class, so `names` goes unused. The whole file is 19 bytes.
        WriteHeader(w, NullRootId);
        w.Byte(ObjectNull);
    } else if (const bool* flag = std::get_if<bool>(&graph)) {
        WriteSaveArrayPrefix(w, names.library);
        // A boxed bool is written inline as a typed primitive.
        w.Byte(MemberPrimitiveTyped);
        w.Byte(PrimitiveBoolean);
        w.Byte(*flag ? 1 : 0);
    } else {
        const auto& values = std::get<EnumValues>(graph);
        // Tested before anything is written. At the limit the last entry id is -2147483646, which
        // still fits in 32 bits.
        if (values.size() > MaxArrayLength) return {};
        WriteSaveArrayPrefix(w, names.library);
        WriteEnumArray(w, values, names.enumClass);
    }
    w.Byte(MessageEnd);
    return w.Take();
}

ReadResult ReadSaveGraph(std::span<const std::uint8_t> bytes, const GraphNames& names) {
    ReadResult result;
    // Handled apart to give a clearer reason than the reader's "unexpected end of data".
    if (bytes.empty()) {
        result.error = "empty file";
        return result;
    }
    Reader r(bytes);
    std::int32_t rootId = 0;
    bool ok = r.ExpectRecord(SerializationHeader, "SerializationHeader") && r.ReadInt32(rootId);
    if (ok && rootId != RootId && rootId != NullRootId) {
        // Offset 1 is where the root id starts, right after the record type byte; the reader has
        // already moved past it.
        ok = r.FailAt(1, fmt::format("root id is {}, expected {}", rootId, RootId));
    }
    ok = ok && r.ExpectInt32(HeaderId, "header id") &&
         r.ExpectInt32(MajorVersion, "major version") &&
         r.ExpectInt32(MinorVersion, "minor version");

    SaveGraph graph;
    if (ok && rootId == NullRootId) {
        ok = r.ExpectRecord(ObjectNull, "ObjectNull");
        // Set even if the null record was missing; `ok` decides at the end whether the graph is
        // handed out.
        graph = NullObject{};
    } else if (ok && ReadSaveArrayPrefix(r, names.library)) {
        // Element 0: a typed primitive (the bool) or a reference to the enumeration array.
        if (r.Peek() == MemberPrimitiveTyped) {
            bool flag = false;
            ok = ReadBool(r, flag);
            graph = flag;
        } else {
            // Also taken for any other record type and at the end of the data; ReadEnumArray then
            // fails on its first record and supplies the error.
            EnumValues values;
            ok = ReadEnumArray(r, values, names.enumClass);
            graph = std::move(values);
        }
    } else {
        // Reached after a bad header or a bad prefix; the reader already holds the reason in both
        // cases.
        ok = false;
    }
    // Required even when the element is complete, so a file cut off just before its last byte is
    // refused.
    ok = ok && r.ExpectRecord(MessageEnd, "MessageEnd");

    // Sets either the graph or the error, never both, so a partly read array does not reach the
    // caller.
    if (ok) {
        result.graph = std::move(graph);
    } else {
        result.error = r.Error();
    }
    return result;
}

}  // namespace ViruVeveva::FileUtils::Nrbf
