// The save-file codec: any bytes either decode to one of the stored graphs or give a reason;
// a decoded graph written again reads back as the same graph, and writing it is stable.
#include <span>

#include "Game/Level/SavedData/LevelState.h"
#include "ViruVeveva/FileUtils/Nrbf.h"
#include "fuzz_support.h"

namespace Nrbf = ViruVeveva::FileUtils::Nrbf;
using Veloran::SavedData::SaveFileNames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Nrbf::ReadResult first =
        Nrbf::ReadSaveGraph(std::span<const uint8_t>(data, size), SaveFileNames);
    if (!first.Ok()) {
        fuzz::Check(!first.error.empty(), "an unreadable input gives a reason");
        return 0;
    }
    const std::vector<uint8_t> written = Nrbf::WriteSaveGraph(*first.graph, SaveFileNames);
    fuzz::Check(!written.empty(), "a decoded graph can be written");
    const Nrbf::ReadResult second = Nrbf::ReadSaveGraph(written, SaveFileNames);
    fuzz::Check(second.Ok(), "written bytes read back");
    fuzz::Check(*second.graph == *first.graph, "the graph survives a write and a read");
    fuzz::Check(Nrbf::WriteSaveGraph(*second.graph, SaveFileNames) == written, "writing is stable");
    return 0;
}
