// The candidate list of a construction pass: every usable package tried at the pass's spots, the
// five best kept, and the weighted draw of the one to place.
#include <algorithm>
#include <cassert>

#include "cle/build_load.hpp"
#include "engine/choice_rules.hpp"
#include "engine/layer_box_rule.hpp"
#include "engine/score_cap.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_info.hpp"
#include "packing/space_data.hpp"

namespace trv::cle {

namespace {

using tCandidate = tBuildLoad::tCandidate;

constexpr double kRejected = 9999999.0;
constexpr double kOutOfPlay = 19999998.0;
// One penalty step of the candidate score (build_load_score.cpp): a candidate with a penalty ranks
// behind every one without.
constexpr double kPenaltyStep = 999999.9;

// Asks for the cache lines of a package record (its scalar fields and inline slots).
inline void PrefetchPackage(const tPackageInfo& p) noexcept {
    const auto* bytes = reinterpret_cast<const char*>(&p);
    for (std::size_t off = 0; off < sizeof(tPackageInfo); off += 64) __builtin_prefetch(bytes + off);
}

// Does ScoreCandidate draw nothing and write nothing of the load for this package? Kept next to
// the score's own conditions: a draw added there must be named here too.
bool ScoreDrawsNothing(const tBuildLoad& b, const tPackageInfo& p) noexcept {
    const TXMLOptInfo& o = *b.options;
    if (o.featureset.Contains(ftrSimpleLoad) || o.isVantric || o.isWallLoading || o.isZZZ) return false;
    if (p.config == nullptr || p.box == nullptr || p.config->UsesNesting()) return false;
    if (b.containerSet != nullptr && b.containerSet->allTypes.Count() > 1) return false;
    return !(b.boxData->currentBox != nullptr && b.blocks.Count() == 0 && !p.box->hasStackHeight &&
             !p.IsCombination());
}

bool SameFootprint(const tCandidate& a, const tCandidate& b) noexcept {
    return TolEqual(a.length, b.length) && TolEqual(a.width, b.width);
}

// a's length and width lie between 0.95 and 1.0 times b's.
bool SlightlySmaller(const tCandidate& a, const tCandidate& b) noexcept {
    return TolGreaterEqual(a.length, 0.95 * b.length) && TolLessEqual(a.length, b.length) &&
           TolGreaterEqual(a.width, 0.95 * b.width) && TolLessEqual(a.width, b.width);
}

// A full list whose entries tie a candidate's score would shut it out, however much more it
// holds: sub-packages of one configuration (7, 6, 5 ... units of a turned row) score alike and
// take every entry, and the package that fills the floor never enters. The place such a candidate
// takes: the tied entry of least floor that covers less than the candidate's floor (area) and
// whose box and configuration another entry keeps; -1 when none, or when the list is not full of
// ties at the candidate's score.
int32_t TiedPlace(const tBuildLoad::tCandidateList& list, int32_t last, double s, double area) noexcept {
    const tCandidate& tail = list[static_cast<std::size_t>(last)];
    if (tail.Empty() || tail.package == nullptr || !TolEqual(tail.score, s)) return -1;
    int32_t place = -1;
    double least = area;
    for (int32_t k = 0; k <= last; ++k) {
        const tCandidate& e = list[static_cast<std::size_t>(k)];
        if (e.package == nullptr || !TolEqual(e.score, s) || !TolLess(e.length * e.width, area)) continue;
        bool kept = false;
        for (int32_t j = 0; j <= last && !kept; ++j) {
            const tCandidate& f = list[static_cast<std::size_t>(j)];
            kept = j != k && f.package != nullptr && f.package->box == e.package->box &&
                   f.package->config == e.package->config;
        }
        if (kept && TolLessEqual(e.length * e.width, least)) {
            least = e.length * e.width;
            place = k;
        }
    }
    return place;
}

}  // namespace

// The pre-test can answer "no" for a candidate whose score alone would win: a structured top or a
// started box of the entry keeps its place.
bool tBuildLoad::PreTest(const tCandidate& c, double& s, const tCandidate& entry, const tSpotInfo& spot) const noexcept {
    const double e = entry.score;
    if (entry.Empty() || entry.package == nullptr || c.package->box == entry.package->box) return TolLess(s, e);
    const tConfigInfo* cc = c.package->config;
    const tConfigInfo* qc = entry.package->config;
    const bool cTop = cc != nullptr && cc->IsUprightStructuredTop();
    const bool qTop = qc != nullptr && qc->IsUprightStructuredTop();
    const bool sameFoot = SameFootprint(c, entry);
    if (cTop && (!sameFoot || !qTop) && SlightlySmaller(c, entry)) return true;
    if (qTop && (!sameFoot || !cTop) && SlightlySmaller(entry, c)) {
        s = kOutOfPlay;
        return false;
    }
    const tBoxInfo& cb = *c.package->box;
    const tBoxInfo& qb = *entry.package->box;
    if (sameFoot && spot.baseConfig != nullptr) {
        if (BoxStarted(cb)) return true;
        if (BoxStarted(qb)) {
            s = kOutOfPlay;
            return false;
        }
    }
    if (TolEqual(s, e)) {
        for (const tConfigInfo* n : {spot.baseConfig, spot.sideConfig, spot.backConfig}) {
            if (n == nullptr) continue;
            if (cb.OwnsConfig(n)) return true;
            if (qb.OwnsConfig(n)) return false;
        }
        if (cc != nullptr && qc != nullptr) {
            if (const int32_t first = StackOrderOfTie(*boxData, *cc, cb.sequence, *qc, qb.sequence); first != 0)
                return first > 0;
        }
        const bool cs = BoxStarted(cb);
        const bool qs = BoxStarted(qb);
        if (cs != qs) return cs;
        return cb.index < qb.index;
    }
    return TolLess(s, e);
}

#ifndef NDEBUG
// Debug builds check the claims of the sure refusals: the pre-score draws nothing and changes
// nothing, and the check refuses the spot without a change to the package.
static void AssertSurelyRefused(tBuildLoad& b, tPackageInfo& p, const tSpotInfo& spot, const t3DSpace& at,
                                bool refused) {
    const TRandomWalk walk = b.randomWalk;
    const double w1 = b.scoreWeight1;
    (void)b.ScoreCandidate(p, spot, at, false);
    assert(walk.randomIndex == b.randomWalk.randomIndex && walk.randomStep == b.randomWalk.randomStep &&
           walk.randomOffset == b.randomWalk.randomOffset && w1 == b.scoreWeight1);
    if (!refused) return;
    t3DSpace probe = at;
    const double l = p.length, w = p.width, h = p.height;
    const int32_t code = p.supportCode;
    bool shifted = false;
    int32_t reason = -1;
    const bool ok = b.CheckCandidate(p, spot, probe, shifted, reason);
    assert(!ok && p.length == l && p.width == w && p.height == h && p.supportCode == code);
    assert(walk.randomIndex == b.randomWalk.randomIndex && walk.randomStep == b.randomWalk.randomStep &&
           walk.randomOffset == b.randomWalk.randomOffset);
    (void)ok;
}
#endif

bool tBuildLoad::InsertAt(tCandidateList& list, int32_t k, int32_t last, tCandidate& c) {
    tCandidate& q = list[static_cast<std::size_t>(k)];
    double& s = c.score;
    const tBoxInfo& cb = *c.package->box;
    const bool roundSame = q.package != nullptr && q.package->box == &cb && cb.IsRoll();
    if (!q.Empty() && q.package != nullptr) {
        const tBoxInfo& qb = *q.package->box;
        const bool different = &cb != &qb || (boxData->hasRolls && !(Homogeneous(*c.package) && Homogeneous(*q.package)));
        if (different) {
            const tConfigInfo* cc = c.package->config;
            const tConfigInfo* qc = q.package->config;
            if (cc != nullptr && qc != nullptr && WithinFraction(cc->length, qc->length, 0.05) &&
                WithinFraction(cc->width, qc->width, 0.05) && WithinFraction(c.package->height, q.package->height, 0.05)) {
                const bool cTop = cc->IsUprightStructuredTop();
                const bool qTop = qc->IsUprightStructuredTop();
                const bool cAccepts = cc->TopTypeAccepts(*qc);
                const bool qAccepts = qc->TopTypeAccepts(*cc);
                if (cTop && qTop) {
                    if (cAccepts && !qAccepts) {
                        q = c;
                        return true;
                    }
                    if (qAccepts && !cAccepts) {
                        s = kOutOfPlay;
                        return false;
                    }
                    if (cAccepts && qAccepts && WithinFraction(c.length, q.length, 0.01) &&
                        WithinFraction(c.width, q.width, 0.01)) {
                        if (cc->PreferredOver(*qc)) {
                            q = c;
                            return true;
                        }
                        if (qc->PreferredOver(*cc)) {
                            s = kOutOfPlay;
                            return false;
                        }
                    }
                } else if (cTop) {
                    if (cAccepts) {
                        q = c;
                        return true;
                    }
                } else if (qTop && qAccepts) {
                    s = kOutOfPlay;
                    return false;
                }
            }
            // A started box takes the place of another of its footprint, but not from a penalty step
            // behind it: the penalty says the place costs the load more than the start saves.
            if (SameFootprint(c, q) && c.spot != nullptr && c.spot->baseConfig != nullptr &&
                s - q.score < kPenaltyStep) {
                if (BoxStarted(cb)) {
                    q = c;
                    return true;
                }
                if (BoxStarted(qb)) {
                    s = kOutOfPlay;
                    return false;
                }
            }
            if (TolEqual(s, q.score) && c.spot != nullptr) {
                double t = s;
                if (PreTest(c, t, q, *c.spot)) {
                    q = c;
                    return true;
                }
                return false;
            }
        } else if (roundSame) {
            if (q.package->nh >= c.package->nh) {
                s += kRejected;
                return false;
            }
            q = c;
            return true;
        }
    }
    if (q.score - s <= 1e-5) {
        if (q.score >= kRejected) return false;
        if (roundSame && c.package->nh < q.package->nh) s += 3333333;
        return false;
    }
    for (int32_t j = last; j > k; --j) list[static_cast<std::size_t>(j)] = list[static_cast<std::size_t>(j - 1)];
    q = c;
    return true;
}

bool tBuildLoad::EvaluatePackages(tBuildCall& call) {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    const tBData& bd = *boxData;
    // A fresh list every pass: an entry of an earlier pass may point at a used-up spot or box.
    for (int32_t k = 0; k < kCandidates; ++k) {
        call.list[static_cast<std::size_t>(k)] = tCandidate();
        call.list[static_cast<std::size_t>(k)].score = StartScore(k);
    }
    call.stopPass = false;
    call.foundAtCurrent = false;
    call.foundAtSecond = false;
    call.listChanged = false;
    call.lowestSequence = kUnlimitedCount;
    tSpotInfo* const current = call.current;
    tSpotInfo* const second = call.second;
    if (current == nullptr) return false;
    // No piece changes until the pass ends: the overlap tests may use the floor grid meanwhile.
    struct tIndexedPass {
        tBuildLoad& load;
        explicit tIndexedPass(tBuildLoad& l) : load(l) {
            load.pieceIndex.Build(load.footprintPieces, load.supportPieces, load.container->length,
                                 load.container->width, load.container->height);
        }
        ~tIndexedPass() {
            assert(load.pieceIndex.Matches(load.footprintPieces));
            load.pieceIndex.Clear();
        }
        tIndexedPass(const tIndexedPass&) = delete;
        tIndexedPass& operator=(const tIndexedPass&) = delete;
    } indexedPass(*this);
    t3DSpace& first = candidateSpace;
    t3DSpace& other = probeSpace6;
    const bool productFilter = C.settings.loadproducttogether && currentBox != nullptr && !prioritiesAdvanced &&
                               CurrentBoxCanContinue();
    // Where nothing can move the candidate before the check's first placement rule (no pallet
    // edges, lost spaces, centring or rolls), a candidate outside the load space is refused by that
    // rule, before any draw and without a change to the package: such a spot needs neither its
    // pre-score nor its check, as long as the pre-score draws nothing either.
    const bool sureRefusals =
        !C.isPallet && C.lostSpaces.empty() && !o.isHZV && !o.isLomberk && !bd.onlyRolls && !rollsPending;
    // Once a package has passed the rules that may drop it, the filters left before the spots
    // (marked batch, refusals, priority, combination codes) only decide whether it reaches the
    // spots and sets nextSequence. With no layer rule to draw and nextSequence read by no filter,
    // a package surely refused at every spot it would reach can leave right there.
    const bool refuseEarly = sureRefusals && !layerMode && !o.usesequencewithingroups;

    for (auto i = static_cast<int32_t>(packages.size()) - 1; i >= 0; --i) {
        if (call.stopPass || QuitRequested()) break;
        // The records lie far apart for the cache: fetch the one after next while this one is judged.
        if (i >= 2) PrefetchPackage(*packages[static_cast<std::size_t>(i) - 2]);
        tPackageInfo& p = *packages[i];
        if (!Homogeneous(p) && NextRandom() > 0.8) continue;
        p.SetDims(p.origLength, p.origWidth, p.origHeight);
        if (productFilter && (p.box == nullptr || p.box->masterId != currentBox->masterId)) continue;
        if (layerMode && !C.pallet.mixedlayers && curLayer.box != nullptr && p.box != curLayer.box) continue;
        if (spentKeptOut != 0 && p.box != nullptr && KeptOut(spentKeptOut, *p.box)) continue;
        if (partedKeptOut != 0 && p.box != nullptr && KeptOut(partedKeptOut, *p.box) &&
            TolLessEqual(current->bottom(), partedFloor))
            continue;
        if (p.box == nullptr || PerBox(boxRemaining, *p.box) <= 0 || !ObjectFitsSpace(p, space)) {
            DropPackage(i);
            continue;
        }
        if (o.isVantric && !(current->bottom() <= 1e-5 || TolLessEqual(current->bottom() + p.height, C.height))) continue;
        if (seqGroup != nullptr && seqGroup->IsGroup() && p.group != seqGroup &&
            !(runSettings.seqGroup2Active && (seqGroup2 == nullptr || p.group == seqGroup2))) {
            continue;
        }
        if (o.usesequencewithingroups) {
            call.lowestSequence = std::min(call.lowestSequence, p.sequence);
            if (p.sequence > nextSequence) continue;
        } else if (call.value >= 0) {
            if (p.sequence > currentSequence) continue;
        } else if (o.numstagingpositions < 1 && o.maxseqlookahead < 1) {
            if (p.sequence != currentSequence) continue;
        } else if (p.sequence < seqLimit || p.sequence > currentSequence) {
            continue;
        }
        if (PackageUnusable(p)) {
            DropPackage(i);
            continue;
        }
        const bool sure = sureRefusals && !p.IsSofa() && ScoreDrawsNothing(*this, p);
        bool refusedAtCurrent = false;
        bool refusedAtSecond = false;
        if (sure) {
            PositionAtSpot(p, *current, first);
            if (second != nullptr) PositionAtSpot(p, *second, other);
            refusedAtCurrent = !SpaceWithinData(first, space);
            refusedAtSecond = second != nullptr && second != current && !SpaceWithinData(other, space);
            if (refuseEarly && refusedAtCurrent && (refusedAtSecond || second == nullptr || second == current)) {
#ifndef NDEBUG
                AssertSurelyRefused(*this, p, *current, first, true);
                if (second != nullptr && second != current) AssertSurelyRefused(*this, p, *second, other, true);
#endif
                ++call.checksSaved;
                continue;
            }
        }
        if (p.box->InMarkedBatch() || (p.group != nullptr && p.group->excluded)) continue;
        if (PackageRefused(p, current->crd) || !ConfigPriorityReached(p) || !CombinationCodesAllowed(p)) continue;

        nextSequence = p.sequence;
        if (!sure) {
            PositionAtSpot(p, *current, first);
            if (second != nullptr) PositionAtSpot(p, *second, other);
        }

        tCandidateList& list = call.list;
        const bool topThree = call.firstPlacement && (!bd.hasRolls || !drawPreferLow) && bd.boxTypeCount > 1 &&
                              std::none_of(list.begin(), list.end(), [](const tCandidate& e) { return e.Empty(); }) &&
                              list[0].package->box == p.box && list[1].package->box == p.box &&
                              list[2].package->box == p.box;
        const int32_t last = topThree ? 2 : 4;

        tCandidate c;
        c.package = &p;
        c.length = p.length;
        c.width = p.width;
        // On pallets of one box type loaded freely only: in trucks, letting the larger in moved 49
        // of the 111 plans of the truck quality set, about as many worse as better, and on
        // layered pallets of two or three products (searched freely once the layers go off) it
        // left units or a pallet more on three fixture jobs. Nor where a checked candidate changes
        // the other entries (sequences within groups, a package that must stand alone).
        const bool tiesMayEnter = C.isPallet && bd.boxTypeCount == 1 && !C.pallet.loadinlayers &&
                                  !o.usesequencewithingroups &&
                                  !(p.config != nullptr && p.config->singleStageUse);
        // byTie: only a full list of ties would let it in (see TiedPlace).
        auto wouldEnter = [&](const tSpotInfo& spot, const t3DSpace& at, bool& byTie) {
            double s = ScoreCandidate(p, spot, at, false);
            for (int32_t k = 0; k <= last && s < kRejected; ++k) {
                const tCandidate& e = list[static_cast<std::size_t>(k)];
                // PreTest's own first answer, without the call: most entries are empty or of this box.
                const bool plain = e.Empty() || e.package == nullptr || p.box == e.package->box;
                const bool enter = plain ? TolLess(s, e.score) : PreTest(c, s, e, spot);
                if (enter) return true;
            }
            byTie = s < kRejected && tiesMayEnter && TiedPlace(list, last, s, p.length * p.width) >= 0;
            return byTie;
        };
        if (sure) {
#ifndef NDEBUG
            AssertSurelyRefused(*this, p, *current, first, refusedAtCurrent);
            if (second != nullptr && second != current)
                AssertSurelyRefused(*this, p, *second, other, refusedAtSecond);
#endif
        }
        const bool secondOpen = second != nullptr && second != current && !refusedAtSecond;
        bool atCurrent = false;
        bool atSecond = false;
        bool tieAtCurrent = false;
        bool tieAtSecond = false;
        if (!refusedAtCurrent) {
            atCurrent = wouldEnter(*current, first, tieAtCurrent);
            atSecond = secondOpen && wouldEnter(*second, other, tieAtSecond);
        } else {
            // The refused current spot only decides which way a second spot's check is made.
            atSecond = secondOpen && wouldEnter(*second, other, tieAtSecond);
            atCurrent = atSecond && wouldEnter(*current, first, tieAtCurrent);
        }
        if (!atCurrent && !atSecond) {
            ++call.checksSaved;
            continue;
        }
        // A candidate checked for a full list of ties alone leaves the build as it would be
        // without its check: its draws are given back, and a spot it was found at but did not
        // enter from stays unfound.
        const bool tieOnly = (!atCurrent || tieAtCurrent) && (!atSecond || tieAtSecond);
        const TRandomWalk walkBefore = randomWalk;
        const bool foundBefore[2] = {call.foundAtCurrent, call.foundAtSecond};
        const int32_t codeBefore = p.supportCode;
        tSpotInfo* spot = current;
        if (!atCurrent) {
            first = other;
            spot = second;
            atSecond = false;
        }

        bool shifted = false;
        int32_t reason = -1;
        // A surely refused current spot is checked only for the second spot's sake: its check
        // would refuse without a change to the package.
        const bool knownRefused = spot == current && refusedAtCurrent;
        ++(knownRefused ? call.checksSaved : call.checksRun);
        const bool ok = !knownRefused && CheckCandidate(p, *spot, first, shifted, reason);
        const int32_t state = p.supportCode;
        double score = kRejected;
        if (ok) {
            (spot == second ? call.foundAtSecond : call.foundAtCurrent) = true;
            score = ScoreCandidate(p, *spot, first, shifted);
        }
        c.spot = spot;
        c.position = first.crd;
        c.length = p.length;
        c.width = p.width;
        c.supportCode = state;
        bool ok2 = false;
        if (atSecond && spot == current) {
            const double keptL = p.length;
            const double keptW = p.width;
            p.length = p.origLength;
            p.width = p.origWidth;
            bool shifted2 = false;
            int32_t reason2 = -1;
            ++call.checksRun;
            ok2 = CheckCandidate(p, *second, other, shifted2, reason2);
            if (ok2) {
                call.foundAtSecond = true;
                const double score2 = ScoreCandidate(p, *second, other, shifted2);
                if (!(score - score2 > 1e-5)) {
                    p.length = keptL;
                    p.width = keptW;
                    p.supportCode = state;
                } else {
                    c.spot = second;
                    c.position = other.crd;
                    c.length = p.length;
                    c.width = p.width;
                    c.supportCode = p.supportCode;
                    score = score2;
                }
            } else {
                p.length = keptL;
                p.width = keptW;
            }
        }
        if (!ok && !ok2) {
            if (tieOnly) {
                randomWalk = walkBefore;
                p.supportCode = codeBefore;
            }
            continue;
        }
        c.score = score;
        if (o.usesequencewithingroups) {
            for (tCandidate& e : list) {
                if (e.Empty() || e.package == nullptr || e.package->group != p.group) continue;
                if (e.package->sequence > p.sequence) e.score = kOutOfPlay;
                if (e.package->sequence < p.sequence) c.score = kRejected;
            }
        }
        if (p.config != nullptr && p.config->singleStageUse) {
            call.stopPass = true;
            for (tCandidate& e : list) e.score = kOutOfPlay;
        }
        bool entered = false;
        const double scored = c.score;
        for (int32_t k = 0; k <= last && c.score < kRejected && !entered; ++k) entered = InsertAt(list, k, last, c);
        if (!entered && tiesMayEnter && c.score == scored && c.score < kRejected) {
            // Shut out by ties alone: it goes before the tied entries of less floor, and the
            // entry of least floor whose shape another keeps leaves.
            const double area = c.length * c.width;
            if (const int32_t out = TiedPlace(list, last, c.score, area); out >= 0) {
                int32_t at = 0;
                while (at < out && !(TolEqual(list[static_cast<std::size_t>(at)].score, c.score) &&
                                     TolLess(list[static_cast<std::size_t>(at)].length *
                                                 list[static_cast<std::size_t>(at)].width, area)))
                    ++at;
                for (int32_t j = out; j > at; --j) list[static_cast<std::size_t>(j)] = list[static_cast<std::size_t>(j - 1)];
                list[static_cast<std::size_t>(at)] = c;
                entered = true;
            }
        }
        if (tieOnly) {
            randomWalk = walkBefore;
            if (!entered) {
                call.foundAtCurrent = foundBefore[0];
                call.foundAtSecond = foundBefore[1];
                p.supportCode = codeBefore;
            }
        }
        if (entered) call.listChanged = true;
    }
    DropMarkedPackages();
    checksRun += call.checksRun;
    checksSaved += call.checksSaved;
    call.checksRun = 0;
    call.checksSaved = 0;
    return call.listChanged;
}

int32_t tBuildLoad::ChooseCandidate(tBuildCall& call) {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    const tBData& bd = *boxData;
    tCandidateList& list = call.list;
    auto drop = [&](int32_t k) { list[static_cast<std::size_t>(k)].score = kRejected; };
    const tSpotInfo* s = call.current;
    if (bd.boxTypeCount > 1 && !C.isPallet) {
        const bool far = s != nullptr && (TolGreater(s->back(), 0.25 * C.length) || TolGreater(s->left(), 0.25 * C.width) ||
                                          TolGreater(s->bottom(), 0.25 * C.height));
        if (far || o.isTressunCarsProg) {
            drop(3);
            drop(4);
        }
    }
    const double s0 = list[0].score;
    // No "keep all candidates" rule exists in this port's box data: the thinning always applies.
    if (s0 < 999999.9) {
        for (int32_t k = 1; k < kCandidates; ++k) {
            if (list[static_cast<std::size_t>(k)].score > 999999.9) drop(k);
        }
    }
    // Goods that all fit the pallet by volume and weight, of which the best build so far left
    // units out: the first placement is drawn among every listed candidate, as the near-best
    // alone can be a start after which the rest has no place (a row of cartons along the pallet
    // leaves a slab as wide as the pallet neither floor nor enough top to stand on). Not while
    // layers are built: their acceptance compares layers, not units.
    const bool openStart = call.firstPlacement && C.isPallet && !space.layerLoading && lightLoad &&
                           startLoad != nullptr && startLoad->numUnits > 0 && !startLoad->allIn;
    if (s0 > 0.001 && !o.isVashtol && !o.isCorrith2 && !openStart) {
        for (int32_t k = 1; k < kCandidates; ++k) {
            if (list[static_cast<std::size_t>(k)].score > 1.5 * s0) drop(k);
        }
    }
    if (s0 < -99999.99) {
        for (int32_t k = 1; k < kCandidates; ++k) {
            if (list[static_cast<std::size_t>(k)].score >= -1e-5) drop(k);
        }
    }
    const double r = searchCount1 == 1 ? 0.999 : NextRandom();
    call.firstPlacement = false;
    if (searchCount1 == 1) return 0;
    bool groups = false;
    for (const auto& g : bd.groups) groups = groups || g->IsGroup();
    std::array<double, kChoiceSlots> scores{};
    for (std::size_t k = 0; k < scores.size(); ++k) scores[k] = list[k].score;
    return ChoiceIndex(scores, groups, r);
}

}  // namespace trv::cle
