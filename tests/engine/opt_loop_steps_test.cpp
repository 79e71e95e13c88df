/*
 * Checks the single steps of a container loading loop: picking candidate container types for the
 * box types, dropping boxes that cannot be placed, reopening or excluding a container type, and
 * ranking finished offers. All but the ranking work on a small LoopModel of boxes and containers,
 * which they change in place, so a new model is built for each case. The checks therefore cover
 * the counters and sets left behind and not only a result. The ranking compares two plain sets of
 * figures and needs no model.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/check_thread_func.hpp"
#include "engine/opt_loop_steps.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_set.hpp"

namespace trv {
namespace {

// The member order matters: opts and g are built before bd and cd, which are given their addresses
// or references, and are destroyed after them.
struct LoopModel {
    TXMLOptInfo opts;
    tGData g;
    tBData bd{&opts, &g};
    TCData cd{opts};

    // Keeps two rules the steps depend on: a box's index is its position in bd.boxes, and
    // totalQuantity is the sum of the units added. The vector holds pointers, so the returned
    // reference stays valid when later calls make it grow.
    tBoxInfo& Add(int32_t remaining, int32_t maxPerContainer, bool optional = false) {
        bd.boxes.push_back(boxfix::MakeBox(10, 10, 10));
        tBoxInfo& b = *bd.boxes.back();
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.quantity = b.remaining = remaining;
        b.maxNumPerContainer = maxPerContainer;
        b.optional = optional;
        bd.totalQuantity += remaining;
        return b;
    }
};

// Sized for types 0 to 7, the same bound the pick test uses when it reads the set back.
TBigSet Types(std::initializer_list<int32_t> types) {
    TBigSet s(8);
    s.Add(types);
    return s;
}

// The most restricted box type gives the candidates; a binding count per container comes first,
// and after it only a smaller binding set replaces it.
TEST(CandidatePick, SmallestSetWithBindingPriority) {
    // A limit binds when more units remain than one container may take: 9 remaining with a limit
    // of 4 binds, 3 remaining with a limit of 4 does not.
    struct tOffer {
        std::vector<int32_t> types;
        int32_t remaining;
        int32_t maxPerContainer;  // 0: no limit
    };
    struct tCase {
        const char* name;
        std::vector<tOffer> offers;
        // In ascending order, because the result is read back by counting up through the types.
        std::vector<int32_t> picked;
    };
    const std::vector<tCase> cases = {
        {"the smallest set", {{{0, 1, 2}, 5, 0}, {{1, 2}, 5, 0}, {{0, 1, 2, 3}, 5, 0}}, {1, 2}},
        {"an equal set keeps the first", {{{0, 1}, 5, 0}, {{2, 3}, 5, 0}}, {0, 1}},
        {"an empty set is passed over", {{{0, 1}, 5, 0}, {{}, 5, 0}}, {0, 1}},
        {"a binding set beats a smaller one before it", {{{2}, 5, 0}, {{0, 1, 2}, 9, 4}}, {0, 1, 2}},
        {"after a binding set a smaller plain one does not count", {{{0, 1, 2}, 9, 4}, {{1}, 5, 0}}, {0, 1, 2}},
        {"a smaller binding set replaces the first binding one", {{{0, 1, 2}, 9, 4}, {{2, 3}, 8, 4}}, {2, 3}},
        {"a limit not reached does not bind", {{{1}, 5, 0}, {{0, 1, 2}, 3, 4}}, {1}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LoopModel m;
        // Types 5 and 6 occur in none of the offers, so they would show up in the result if the
        // pick failed to clear the set.
        TBigSet cand = Types({5, 6});  // cleared by the pick
        // The pick writes its result straight into cand, with no closing call, so cand has to
        // outlive it and holds the best set so far after each offer.
        tCandidatePick pick(cand);
        for (const auto& o : tc.offers) {
            tBoxInfo& b = m.Add(o.remaining, o.maxPerContainer);
            TBigSet s(8);
            for (int32_t t : o.types) s.Add(t);
            // The set is handed over and must not be read afterwards; the next offer builds its
            // own.
            pick.Offer(m.bd, b, std::move(s));
        }
        std::vector<int32_t> got;
        for (int32_t t = 0; t < 8; ++t)
            if (cand.Contains(t)) got.push_back(t);
        EXPECT_EQ(got, tc.picked);
    }
}

// A box type no container takes leaves with its units, and with its whole group unless the group
// may be split; optional units do not count as still to load.
TEST(DropUnplaceable, TakesTheGroupUnlessItMaySplit) {
    // The model starts with 4 + 3 + 2 = 9 units. Dropping a alone leaves 5; dropping its whole
    // group takes 4 + 3 and leaves 2.
    for (const bool splitAllowed : {false, true}) {
        SCOPED_TRACE(splitAllowed ? "split allowed" : "group kept whole");
        LoopModel m;
        tGroupInfo group;
        group.index = 1;
        tBoxInfo& a = m.Add(4, 0);
        tBoxInfo& b = m.Add(3, 0, true);
        tBoxInfo& c = m.Add(2, 0);
        // c stays outside the group, so its 2 units show that the drop does not spread to
        // unrelated boxes.
        a.group = b.group = &group;
        // The 4 units of a and the 2 of c; the 3 of b are optional and not counted.
        int32_t nonOptional = 6;
        DropUnplaceable(m.bd, a, splitAllowed, nonOptional);
        EXPECT_EQ(a.remaining, 0);
        EXPECT_EQ(b.remaining, splitAllowed ? 3 : 0);
        EXPECT_EQ(c.remaining, 2);
        EXPECT_EQ(m.bd.totalQuantity, splitAllowed ? 5 : 2);
        // The same in both runs: 6 - 4 = 2, because the optional units of b do not lower the count
        // even when they leave with the group.
        EXPECT_EQ(nonOptional, 2);
    }
}

// A type shut after an empty try opens again only while the retry is pending and the type is
// among the shut ones.
TEST(ReopenRetriedType, OnlyAPendingRetryOfAShutType) {
    struct tCase {
        const char* name;
        bool retry;
        int32_t ix;
        bool shut;
        bool reopened;
    };
    // In the last two cases a retry is pending and type 1 is shut, so only the index can prevent
    // the reopening. Both 1025 and -1 lie outside the two containers and must not be used to
    // access one.
    const std::vector<tCase> cases = {
        {"pending retry of a shut type", true, 1, true, true},
        {"no retry pending", false, 1, true, false},
        {"the type was not shut", true, 1, false, false},
        {"no type chosen", true, 1025, true, false},
        {"a negative index", true, -1, true, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LoopModel m;
        m.cd.containers.emplace_back(m.opts);
        m.cd.containers.emplace_back(m.opts);
        m.cd.extraTypes = TBigSet(2);
        // Taken after both containers are added, since adding can move them.
        TContainerInfo& c = m.cd.containers[1];
        // An exhausted type: the count is 0 while the availability is 3. Reopening restores the
        // count from the availability, hence the 3 expected below.
        c.availability = 3;
        c.availableCount = 0;
        if (tc.shut) m.cd.extraTypes.Add(1);
        // Starts empty, so type 1 can only get in through the call.
        TBigSet cand(2);
        // A copy, because the call clears the flag when it reopens the type. When nothing is
        // reopened the flag keeps its value, so a pending retry stays pending.
        bool retry = tc.retry;
        ReopenRetriedType(m.cd, cand, tc.ix, retry);
        EXPECT_EQ(cand.Contains(1), tc.reopened);
        EXPECT_EQ(retry, tc.retry && !tc.reopened);
        EXPECT_EQ(c.availableCount, tc.reopened ? 3 : 0);
        EXPECT_EQ(m.cd.extraTypes.Contains(1), tc.shut && !tc.reopened);
    }
}

// Excluding a type marks it in the list, sets its count to 0 and takes it out of the common set in
// both runs. The sets of the boxes lose it only when asked, and type 0 has to survive there either
// way.
TEST(ExcludeContainerType, LeavesTheChoiceAndWithBoxesTheirSets) {
    for (const bool alsoBoxes : {false, true}) {
        SCOPED_TRACE(alsoBoxes ? "boxes too" : "type only");
        LoopModel m;
        m.cd.containers.emplace_back(m.opts);
        m.cd.containers.emplace_back(m.opts);
        m.cd.containers[1].availableCount = 2;
        m.cd.allTypes = Types({0, 1});
        tBoxInfo& b = m.Add(3, 0);
        b.containerSet = Types({0, 1});
        // One entry per container type, indexed like cd.containers.
        std::vector<uint8_t> excluded(2, 0);
        ExcludeContainerType(m.cd, m.bd, excluded, 1, alsoBoxes);
        EXPECT_EQ(excluded, (std::vector<uint8_t>{0, 1}));
        EXPECT_EQ(m.cd.containers[1].availableCount, 0);
        EXPECT_FALSE(m.cd.allTypes.Contains(1));
        EXPECT_EQ(b.containerSet->Contains(1), !alsoBoxes);
        EXPECT_TRUE(b.containerSet->Contains(0));
    }
}

// Each rule of the ranking decides only when the ones before it tie.
TEST(OfferRanksAbove, DecidesByTheFirstRuleThatDiffers) {
    const tOfferFigures best{0.8, 100, 50, false, 999, 20, 1};
    // Works on a copy of best, so a case differs from it only in the fields it changes and best
    // itself stays as the yardstick.
    auto with = [&](auto change) {
        tOfferFigures f = best;
        change(f);
        return f;
    };
    // The pickup rules apply only when both offers are gripper loads, so those cases need a
    // gripper load to compare against. Against the plain best, 1 pickup instead of 999 is no help
    // and the height of 51 against 50 loses.
    const tOfferFigures gripperBest = with([](tOfferFigures& f) {
        f.gripper = true;
        f.pickups = 10;
    });
    struct tCase {
        const char* name;
        tOfferFigures cur;
        // Points to best or gripperBest, which are declared before the table and so outlive it.
        const tOfferFigures* against;
        bool above;
    };
    // Several cases make a later figure contradict the deciding one, such as a fill of 0.81 in a
    // container of 999 against 100. For gripper loads a height of 50 is to be beaten: 44 and 56
    // differ by more than 10 percent and decide at once, while 46 and 54 lie within it and leave
    // the choice to the pickups. A full tie is settled by the thread number for plain loads only.
    const std::vector<tCase> cases = {
        {"higher mixed fill", with([](auto& f) { f.mixedFill = 0.81; f.containerVolume = 999; }), &best, true},
        {"lower mixed fill", with([](auto& f) { f.mixedFill = 0.79; f.containerVolume = 1; }), &best, false},
        {"mixed fill within 1e-5 ties", with([](auto& f) { f.mixedFill = 0.800001; f.usedHeight = 60; }), &best, false},
        {"smaller container", with([](auto& f) { f.containerVolume = 99; f.usedHeight = 90; }), &best, true},
        {"larger container", with([](auto& f) { f.containerVolume = 101; f.usedHeight = 1; }), &best, false},
        {"lower height", with([](auto& f) { f.usedHeight = 49; f.thread = 7; }), &best, true},
        {"higher height", with([](auto& f) { f.usedHeight = 51; f.thread = 0; }), &best, false},
        {"a full tie goes to the lower thread", with([](auto& f) { f.thread = 0; }), &best, true},
        {"a full tie keeps the lower thread", with([](auto& f) { f.thread = 2; }), &best, false},
        {"one gripper load alone: height, not pickups",
         with([](auto& f) { f.gripper = true; f.pickups = 1; f.usedHeight = 51; }), &best, false},
        {"gripper: more than 10 % lower wins over pickups",
         with([](auto& f) { f.gripper = true; f.pickups = 30; f.usedHeight = 44; }), &gripperBest, true},
        {"gripper: more than 10 % higher loses",
         with([](auto& f) { f.gripper = true; f.pickups = 1; f.usedHeight = 56; }), &gripperBest, false},
        {"gripper: within 10 % fewer pickups win",
         with([](auto& f) { f.gripper = true; f.pickups = 9; f.usedHeight = 54; }), &gripperBest, true},
        {"gripper: within 10 % more pickups lose",
         with([](auto& f) { f.gripper = true; f.pickups = 11; f.usedHeight = 46; }), &gripperBest, false},
        {"gripper: same pickups, lower height",
         with([](auto& f) { f.gripper = true; f.pickups = 10; f.usedHeight = 49.999; }), &gripperBest, true},
        {"gripper: same height, lower centre of gravity",
         with([](auto& f) { f.gripper = true; f.pickups = 10; f.cogHeight = 19; f.thread = 5; }), &gripperBest, true},
        {"gripper: a full tie is no win, whatever the thread",
         with([](auto& f) { f.gripper = true; f.pickups = 10; f.thread = 0; }), &gripperBest, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Asked in one direction only, with the case's offer as the challenger.
        EXPECT_EQ(OfferRanksAbove(tc.cur, *tc.against), tc.above);
    }
}

}  // namespace
}  // namespace trv
