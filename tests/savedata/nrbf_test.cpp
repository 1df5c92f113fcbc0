/*
 * Tests the codec for save graphs in the .NET binary serialization format, without going through
 * the save file layer. Golden files fix the exact bytes in both directions, round trips cover
 * graphs that have no golden file, and truncated or edited files must be refused with an error
 * text. The helpers patch bytes at fixed offsets, so most damage cases depend on the exact layout
 * of the fixtures. If that layout changes, an edit could hit another field and the file would
 * still be refused, but for a different reason.
 */
#include "ViruVeveva/FileUtils/Nrbf.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "save_fixtures.h"

using namespace savedata_test;
using ViruVeveva::FileUtils::Nrbf::ReadSaveGraph;
using ViruVeveva::FileUtils::Nrbf::WriteSaveGraph;

namespace {

// Writes the value lowest byte first, so -6 becomes fa ff ff ff. The cast to unsigned comes before
// the shift to keep negative values well defined, and at() throws if the offset lies outside the
// file.
void PutInt32(Bytes& bytes, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

Bytes Int32Bytes(std::int32_t value) {
    Bytes out(4);
    PutInt32(out, 0, value);
    return out;
}

// Replaces the `occurrence`-th appearance of `from` with `to` (same length).
void ReplaceText(Bytes& bytes, const std::string& from, const std::string& to, int occurrence = 0) {
    // Equal lengths keep the string's length prefix and all later offsets valid, so the changed
    // name is the only damage. A failed assertion returns from this helper only; the calling test
    // goes on but is already marked as failed.
    ASSERT_EQ(from.size(), to.size());
    auto it = bytes.begin();
    for (int i = 0;; ++i) {
        it = std::search(it, bytes.end(), from.begin(), from.end());
        ASSERT_NE(it, bytes.end()) << from;
        if (i == occurrence) break;
        // Steps past the start of this match; without it the next search would find the same one
        // again.
        ++it;
    }
    std::copy(to.begin(), to.end(), it);
}

// Unlike the other helpers this can change the file size: replacing 63 bytes with 8 moves
// everything behind them forward by 55. The removed range must lie inside the file.
void Splice(Bytes& bytes, std::size_t offset, std::size_t removed, const Bytes& inserted) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(offset + removed));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), inserted.begin(),
                 inserted.end());
}

// Two digits per byte, so byte n of a file stands at position 2n when a comparison fails and
// prints both strings.
std::string Hex(const Bytes& bytes) {
    std::string out;
    for (auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

}  // namespace

TEST(Nrbf, WriterReproducesEveryGoldenFile) {
    for (const Golden& golden : Goldens()) {
        const Bytes expected = Fixture(golden.file);
        // An empty fixture would make the comparison below say little about the writer.
        ASSERT_FALSE(expected.empty()) << golden.file;
        EXPECT_EQ(Hex(WriteSaveGraph(golden.graph, Names)), Hex(expected)) << golden.file;
    }
}

TEST(Nrbf, ReaderReadsEveryGoldenFile) {
    for (const Golden& golden : Goldens()) {
        const auto result = ReadSaveGraph(Fixture(golden.file), Names);
        ASSERT_TRUE(result.Ok()) << golden.file << ": " << result.error;
        EXPECT_EQ(*result.graph, golden.graph) << golden.file;
    }
}

TEST(Nrbf, AMissingGoldenFileFailsTheTestByName) {
    EXPECT_THAT(
        [] { Fixture("progress-absent.ank"); },
        testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("progress-absent.ank")));
}

TEST(Nrbf, BytesAfterMessageEndAreIgnored) {
    const Bytes stale = Fixture("progress-stale-tail.ank");
    // A 27-entry file takes 256 + 13 * 27 = 607 bytes and a 5-entry one 321, so this pins that 286
    // stale bytes really follow the end of the message.
    ASSERT_EQ(stale.size(), 607u);
    const auto result = ReadSaveGraph(stale, Names);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(*result.graph, SaveGraph(Fresh5()));

    Bytes nullWithTail = WriteSaveGraph(NullObject{}, Names);
    nullWithTail.insert(nullWithTail.end(), {0x05, 0xff, 0x00});
    const auto nullResult = ReadSaveGraph(nullWithTail, Names);
    ASSERT_TRUE(nullResult.Ok()) << nullResult.error;
    EXPECT_EQ(*nullResult.graph, SaveGraph(NullObject{}));
}

TEST(Nrbf, RoundTripsNullSingleEntryAndLongArrays) {
    EnumValues longStates;
    // The values run from -1000 to 2366781, far outside the named states: the codec must carry any
    // 32-bit number unchanged.
    for (int i = 0; i < 300; ++i) longStates.push_back(i * 7919 - 1000);
    longStates.push_back(INT32_MIN);
    longStates.push_back(INT32_MAX);
    const SaveGraph graphs[] = {NullObject{}, States({7}), longStates};
    for (const SaveGraph& graph : graphs) {
        const Bytes bytes = WriteSaveGraph(graph, Names);
        if (const auto* states = std::get_if<EnumValues>(&graph)) {
            // The first entry takes 56 bytes because it describes the class, and each later one
            // 13: a 9-byte record head and a 4-byte value. The 256 contains those extra 43 bytes,
            // so the formula needs at least one entry; one entry gives 269.
            EXPECT_EQ(bytes.size(), 256 + 13 * states->size());
        }
        const auto result = ReadSaveGraph(bytes, Names);
        ASSERT_TRUE(result.Ok()) << result.error;
        EXPECT_EQ(*result.graph, graph);
    }
}

TEST(Nrbf, WritesAndAcceptsOnlyTheNamesItIsGiven) {
    // A caller of its own, with an enumeration name long enough for a two-byte length prefix.
    const std::string enumName = "Other.Names." + std::string(200, 'E');
    const ViruVeveva::FileUtils::Nrbf::GraphNames other{
        "Other, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null", enumName};
    const SaveGraph graph = States({1, 4, 9});
    const Bytes bytes = WriteSaveGraph(graph, other);
    const auto result = ReadSaveGraph(bytes, other);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(*result.graph, graph);
    EXPECT_FALSE(ReadSaveGraph(bytes, Names).Ok());
    EXPECT_FALSE(ReadSaveGraph(Fixture("progress-fresh-5.ank"), other).Ok());
    // This file holds a bool and no enumeration, so the library name alone has to cause the
    // refusal.
    EXPECT_FALSE(ReadSaveGraph(Fixture("setting-true.ank"), other).Ok()) << "the library name";
}

TEST(Nrbf, EveryTruncationIsUnreadable) {
    std::vector<Bytes> files;
    for (const Golden& golden : Goldens()) files.push_back(Fixture(golden.file));
    files.push_back(WriteSaveGraph(NullObject{}, Names));
    for (const Bytes& file : files) {
        // Tries every proper prefix, from no bytes up to a file that lacks only its last byte, the
        // end marker. The full length is left out because it is valid.
        for (std::size_t cut = 0; cut < file.size(); ++cut) {
            const auto result = ReadSaveGraph(std::span(file.data(), cut), Names);
            EXPECT_FALSE(result.Ok()) << "cut at " << cut << " of " << file.size();
            EXPECT_FALSE(result.error.empty());
        }
    }
}

TEST(Nrbf, DamagedOrAlteredFilesAreUnreadable) {
    // Offsets are those of progress-fresh-5.ank (p5) and setting-true.ank (st).
    struct Case {
        const char* name;
        const char* base;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"header record type", "p5", [](Bytes& b) { b[0x00] = 0x01; }},
        {"root id 7", "p5", [](Bytes& b) { PutInt32(b, 0x01, 7); }},
        {"null root id before a class", "p5", [](Bytes& b) { PutInt32(b, 0x01, 0); }},
        {"header id", "p5", [](Bytes& b) { PutInt32(b, 0x05, 0); }},
        {"major version 2", "p5", [](Bytes& b) { PutInt32(b, 0x09, 2); }},
        {"library renamed", "p5", [](Bytes& b) { ReplaceText(b, "Veloran,", "Velorao,"); }},
        {"library name case", "p5", [](Bytes& b) { ReplaceText(b, "Veloran,", "veloran,"); }},
        {"library simple name only", "p5",
         [](Bytes& b) {
             // Removes the length byte with the 62 characters of the full library name and puts in
             // a 7-character name with its own prefix, so the string itself is well formed.
             Splice(b, 0x16, 63, {7, 'V', 'e', 'l', 'o', 'r', 'a', 'n'});
         }},
        {"library id 3", "p5", [](Bytes& b) { PutInt32(b, 0x12, 3); }},
        {"string length prefix too long", "p5",
         [](Bytes& b) {
             // Five prefix bytes that decode to 32 set bits, which is -1 as a signed length.
             Splice(b, 0x16, 1, {0xff, 0xff, 0xff, 0xff, 0x0f});
         }},
        {"string length past the end", "p5",
         [](Bytes& b) {
             // A well-formed prefix for 16777215 characters, far more than the file holds.
             Splice(b, 0x16, 1, {0xff, 0xff, 0xff, 0x07});
         }},
        {"class renamed", "p5", [](Bytes& b) { ReplaceText(b, "GameSaveArray", "GameSaveArraz"); }},
        {"namespace renamed", "p5", [](Bytes& b) { ReplaceText(b, "FileUtils", "FileUtilr"); }},
        {"member renamed", "p5", [](Bytes& b) { ReplaceText(b, "AllSaveVar", "AllSaveVas"); }},
        {"member typed Object", "p5", [](Bytes& b) { b[0x8c] = 2; }},
        {"member reference to 5", "p5", [](Bytes& b) { PutInt32(b, 0x92, 5); }},
        {"ArraySinglePrimitive record for object[]", "p5", [](Bytes& b) { b[0x96] = 0x0F; }},
        {"object array of 2", "p5", [](Bytes& b) { PutInt32(b, 0x9b, 2); }},
        {"array id 5", "p5", [](Bytes& b) { PutInt32(b, 0xA5, 5); }},
        {"jagged array kind", "p5", [](Bytes& b) { b[0xA9] = 1; }},
        {"array rank 2", "p5", [](Bytes& b) { PutInt32(b, 0xAA, 2); }},
        {"array length one above entries", "p5", [](Bytes& b) { PutInt32(b, 0xAE, 6); }},
        {"array length one below entries", "p5", [](Bytes& b) { PutInt32(b, 0xAE, 4); }},
        {"huge array length", "p5", [](Bytes& b) { PutInt32(b, 0xAE, INT32_MAX); }},
        {"negative array length", "p5", [](Bytes& b) { PutInt32(b, 0xAE, -1); }},
        {"array element type Primitive", "p5", [](Bytes& b) { b[0xB2] = 0; }},
        {"enum renamed in array type", "p5",
         [](Bytes& b) { ReplaceText(b, "LevelState", "LevelStatf", 0); }},
        {"enum renamed in entry 0", "p5",
         [](Bytes& b) { ReplaceText(b, "LevelState", "LevelStatf", 1); }},
        {"value member renamed", "p5", [](Bytes& b) { ReplaceText(b, "value__", "value_-"); }},
        {"value member Int64", "p5", [](Bytes& b) { b[0x103] = 9; }},
        {"positive entry id", "p5", [](Bytes& b) { PutInt32(b, 0xD5, 5); }},
        {"duplicate entry id", "p5", [](Bytes& b) { PutInt32(b, 0x11A, -6); }},
        {"unknown metadata id", "p5", [](Bytes& b) { PutInt32(b, 0x111, -77); }},
        {"entry as full class record", "p5",
         [](Bytes& b) {
             // Copies the first entry's record up to but not including its value: 0xD4 to 0x108,
             // 52 bytes.
             Bytes entry(b.begin() + 0xD4, b.begin() + 0x108);
             // Gives the copy the second entry's id, so that a repeated id is not the cause of the
             // refusal.
             PutInt32(entry, 1, -6);
             // Replaces the 9-byte head of the second entry and leaves its value in place. The
             // result describes the same data in a form the reader doesn't accept.
             Splice(b, 0x10C, 9, entry);
         }},
        {"entries as typed Int32 primitives", "p5",
         [](Bytes& b) {
             // Keeps everything up to the first entry, including the array header that still
             // promises five enumeration entries.
             b.resize(0xD4);
             for (int v : {1, 1, 0, 0, 0}) {
                 // Record type 8, a primitive with its type, followed by type code 8 for Int32.
                 b.insert(b.end(), {0x08, 0x08});
                 const Bytes value = Int32Bytes(v);
                 b.insert(b.end(), value.begin(), value.end());
             }
             b.push_back(0x0B);
         }},
        {"ArraySinglePrimitive of Int32", "p5",
         [](Bytes& b) {
             // Cuts before the array that the object array refers to, so a differently built array
             // can take its place.
             b.resize(0xA4);
             b.push_back(0x0F);
             // The array id 4, which the reference already names, and the length 5.
             for (int v : {4, 5}) {
                 const Bytes value = Int32Bytes(v);
                 b.insert(b.end(), value.begin(), value.end());
             }
             // The element type code for Int32, after which the values follow without any record
             // heads.
             b.push_back(0x08);
             for (int v : {1, 1, 0, 0, 0}) {
                 const Bytes value = Int32Bytes(v);
                 b.insert(b.end(), value.begin(), value.end());
             }
             b.push_back(0x0B);
         }},
        {"other record in place of MessageEnd", "p5", [](Bytes& b) { b[0x140] = 0x0A; }},
        {"bool value byte 2", "st", [](Bytes& b) { b[0xA1] = 2; }},
        {"bool typed Int32", "st", [](Bytes& b) { b[0xA0] = 8; }},
        {"bool element as reference", "st", [](Bytes& b) { b[0x9F] = 0x09; }},
        {"null element", "st", [](Bytes& b) { Splice(b, 0x9F, 3, {0x0A}); }},
        {"null file with a class record", "null", [](Bytes& b) { b[0x11] = 0x05; }},
        {"empty file", "p5", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        // Every case starts from new bytes, so damages never add up. A base other than "p5" or
        // "st" means the stored null, built by the writer.
        Bytes bytes = std::string(c.base) == "p5"   ? Fixture("progress-fresh-5.ank")
                      : std::string(c.base) == "st" ? Fixture("setting-true.ank")
                                                    : WriteSaveGraph(NullObject{}, Names);
        c.damage(bytes);
        const auto result = ReadSaveGraph(bytes, Names);
        EXPECT_FALSE(result.Ok()) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
    }
}
