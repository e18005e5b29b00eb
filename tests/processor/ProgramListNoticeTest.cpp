#include "support/ScratchFolder.h"
#include "support/TestProcessor.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cstring>

// A VST3 host hears that the program list changed when the user folder did:
// the unit handler's notice for the whole list, which makes the host read the
// programs' names again.

namespace {
/** The host's side of the notice: a unit handler that counts what it is told. */
struct UnitHandler : Steinberg::Vst::IUnitHandler
{
    std::vector<Steinberg::int32> notices; // program index of each notice, -1 for the whole list

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID asked, void** object) override
    {
        if (std::memcmp (asked, Steinberg::Vst::IUnitHandler_iid, sizeof (Steinberg::TUID)) == 0
            || std::memcmp (asked, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0)
        {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID,
                                                           Steinberg::int32 index) override
    {
        notices.push_back (index);
        return Steinberg::kResultOk;
    }
};
} // namespace

TEST (ProgramListNotice, AVst3HostHearsWhenTheUserFolderChanged)
{
    ScratchFolder scratch;
    TestProcessor synth;
    synth.setUserPresetFolder (scratch.folder);
    UnitHandler host;
    synth.setIComponentHandler (&host);

    EXPECT_FALSE (synth.refreshUserPresets());
    EXPECT_TRUE (host.notices.empty()) << "nothing changed, nothing told";

    scratch.file ("New.json").replaceWithText (R"({"name": "New", "panel": {"volume": 0.5}})");
    EXPECT_TRUE (synth.refreshUserPresets());
    EXPECT_EQ (host.notices, std::vector<Steinberg::int32> { Steinberg::Vst::kAllProgramInvalid });

    int row = -1;
    ASSERT_TRUE (synth.duplicatePreset (synth.getNumPrograms() - 1, row).wasOk());
    EXPECT_EQ (host.notices.size(), 2u) << "an operation of the browser is told as well";
    synth.setIComponentHandler (nullptr);
}
