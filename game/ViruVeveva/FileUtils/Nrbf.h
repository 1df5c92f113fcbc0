#pragma once
// A strict MS-NRBF (binary remoting format) writer and reader for the object graphs the game
// stores: a GameSaveArray root whose AllSaveVar (object[1]) holds an array of one enumeration
// or a boxed bool, or a stored null object. The caller names the assembly that writes the files
// and the enumeration of the arrays (GraphNames); this code knows no type of the caller's.
//
// The writer produces the same bytes as the platform serializer does for these graphs. The
// reader accepts exactly those records, ids, names and lengths and nothing else; bytes after
// the MessageEnd record are ignored. It never throws and never allocates more than the input
// can describe. No type named by the data is ever looked up or created.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ViruVeveva::FileUtils::Nrbf {

/// A stored null object: the file holds no GameSaveArray. Encoded as the header with root id 0,
/// an ObjectNull record and MessageEnd.
struct NullObject {
    bool operator==(const NullObject&) const = default;
};

/// The values of an array of the caller's enumeration, as stored (32-bit signed).
using EnumValues = std::vector<std::int32_t>;

/// One stored graph: null, or a GameSaveArray whose single element is an enumeration array
/// (any values, possibly empty) or a bool.
using SaveGraph = std::variant<NullObject, EnumValues, bool>;

/// The names a stored graph carries besides this library's own: the assembly that wrote it
/// ("Name, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null") and the full name of the
/// enumeration its arrays hold ("Namespace.Type"). The writer writes them; the reader accepts
/// these names only. The views must outlive the call.
struct GraphNames {
    std::string_view library;
    std::string_view enumClass;
};

struct ReadResult {
    std::optional<SaveGraph> graph;  ///< set when the bytes hold one of the stored graphs
    std::string error;               ///< short reason when they don't
    bool Ok() const { return graph.has_value(); }
};

/// The library's own names, written into every file.
inline constexpr std::string_view SaveArrayClassName = "ViruVeveva.FileUtils.GameSaveArray";
inline constexpr std::string_view SaveArrayMemberName = "AllSaveVar";
inline constexpr std::string_view EnumValueMemberName = "value__";

/// Longest enumeration array that can be encoded (entry ids count down from -5 in 32 bits).
inline constexpr std::size_t MaxArrayLength = 0x7FFFFFFFu - 5u;

/// Encodes one graph. Returns an empty vector only for an array longer than MaxArrayLength.
std::vector<std::uint8_t> WriteSaveGraph(const SaveGraph& graph, const GraphNames& names);

/// Decodes one graph from the start of `bytes`.
ReadResult ReadSaveGraph(std::span<const std::uint8_t> bytes, const GraphNames& names);

}  // namespace ViruVeveva::FileUtils::Nrbf
