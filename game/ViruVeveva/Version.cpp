// The game's version text, shown in the main menu and written to the log at start.
namespace ViruVeveva {
const char* GameVersion() { return "0.1.0"; }
}  // namespace ViruVeveva
