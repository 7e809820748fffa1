// The settings file, loaded as the services load it at the start of a
// command: from the settings folder of the application-data folder. A record
// that loads must survive being written and read again unchanged.
#include "FuzzSupport.h"

#include "services/AppContext.h"
#include "services/SettingsData.h"
#include "services/SettingsFile.h"

#include "win/DebugOutput.h"
#include "win/Text.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

CAppContext& context()
{
    static std::unique_ptr<CAppContext> made = [] {
        setenv("APPDATA", fuzzsupport::scratchFolder().c_str(), 1);
        auto c = std::make_unique<CAppContext>();
        if (c->settingsPaths().size() != 1) fuzzsupport::fail("the settings folder could not be made");
        return c;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CAppContext& ctx = context();
    fuzzsupport::writeFile(win::toUtf8(ctx.settingsPaths().front()), data, size);
    m_CurrentSettings = std::make_unique<CSettingsData>();
    SettingsFileMarker = 1.3f;
    win::clearDebugOutput();
    loadSettings(ctx);
    if (!m_CurrentSettings) fuzzsupport::fail("loading dropped the settings record");

    const std::vector<std::uint8_t> written = encodeSettingsFile(*m_CurrentSettings);
    CSettingsData reread;
    float marker = 0.0f;
    if (!decodeSettingsFile(written, reread, marker)) fuzzsupport::fail("a written record does not read back");
    if (encodeSettingsFile(reread) != written) fuzzsupport::fail("a record reads back with other values");
    return 0;
}
