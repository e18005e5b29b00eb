/*
 * Follows a sequence edit on its way: editSequence updates the processor's copy and version at
 * once, and the engine takes it over in a later block whose attempt finds the lock free.
 */
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

TEST (SequenceExchange, EditsReachTheEngineInTheNextBlock)
{
    TestProcessor processor;
    const auto before = processor.sequenceVersion.load();

    const auto length = processor.editSequence ([] (kv::Sequence& s) {
        s.setLength (4);
        s.steps[2].note = 72;
        s.length = 400; // clamped by the processor
    });

    EXPECT_EQ (length, 100);
    EXPECT_EQ (processor.sequenceVersion.load(), before + 1);
    // The engine keeps its old sequence until a block runs.
    EXPECT_NE (processor.getEngine().sequence.length, 100);

    processor.process (16);
    EXPECT_EQ (processor.getEngine().sequence.length, 100);
    EXPECT_EQ (processor.getEngine().sequence.steps[2].note, 72);
    EXPECT_EQ (processor.getSequence().length, 100);
}

TEST (SequenceExchange, ABusyLockPostponesTheHandOver)
{
    struct LockingProcessor : TestProcessor
    {
        // Runs an edit whose function calls back into the block processing
        // while the message thread holds the lock.
        void editWhileProcessing()
        {
            // This edit stays pending. The next one holds the lock while its function runs a
            // block, so that block must go on without the new length.
            editSequence ([] (kv::Sequence& s) { s.setLength (7); });
            editSequence ([this] (kv::Sequence&) {
                process (16);
                lengthSeenWhileLocked = getEngine().sequence.length;
            });
        }
        int lengthSeenWhileLocked = -1;
    };

    LockingProcessor processor;
    processor.process (16);
    processor.editWhileProcessing();
    // Still the initial empty sequence, not 7.
    EXPECT_EQ (processor.lengthSeenWhileLocked, 0);

    processor.process (16);
    EXPECT_EQ (processor.getEngine().sequence.length, 7);
}
