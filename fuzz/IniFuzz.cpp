// Configuration import: an .ini file read through SimpleIni into the settings
// record, which must then export as text.
#include "FuzzSupport.h"

#include "services/AppContext.h"
#include "services/ConfigFile.h"
#include "services/SettingsData.h"

#include "win/DebugOutput.h"
#include "win/Text.h"

#include <cstdlib>
#include <memory>

namespace {

CAppContext& context()
{
    static std::unique_ptr<CAppContext> made = [] {
        // No settings file is read or written: the application-data folder is our own.
        setenv("APPDATA", fuzzsupport::scratchFolder().c_str(), 1);
        return std::make_unique<CAppContext>();
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CAppContext& ctx = context();
    static const std::filesystem::path file = fuzzsupport::scratchFolder() / "import.ini";
    fuzzsupport::writeFile(file, data, size);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    win::clearDebugOutput();
    importConfig(ctx, win::fromUtf8(file.string()));
    if (!m_CurrentSettings) fuzzsupport::fail("the import dropped the settings record");
    (void)buildConfigText(ctx, *m_CurrentSettings);
    return 0;
}
