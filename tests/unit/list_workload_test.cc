// The list workload's functions on the process-wide list: scaling of draws, the two operations,
// the fill and timed phases and their draws, the command line and the result line.
#include <pthread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation_time.h"
#include "random_draw.h"
#include "run_settings.h"
#include "value_list.h"
#include "workload_draws.h"
#include "workload_phases.h"

namespace {

using Clock = std::chrono::steady_clock;
using Values = std::list<std::uint32_t>;

// NaN compares unequal to everything, itself included, so expectations about it go through
// std::isnan or a yes-or-no result, not through EXPECT_EQ on the value.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The seed after which the next draw is exactly draw: the state whose successor holds draw in
// bits 16 to 30, found by running the generator's recurrence backwards.
std::uint32_t seed_before_draw(int draw)
{
    // The multiplier is odd, so it has an inverse modulo 2^32. The arithmetic stays in 32-bit
    // unsigned values because their wrap-around is that modulus.
    constexpr std::uint32_t multiplier = 1103515245u;
    std::uint32_t inverse = multiplier; // each Newton step doubles the correct low bits
    // An odd number times itself is 1 modulo 8, so the starting value already has 3 correct low
    // bits. The steps raise that to 6, 12, 24 and 48, past the 32 needed by the fourth.
    for (int step = 0; step < 5; ++step) {
        inverse *= 2u - multiplier * inverse;
    }
    // Many states hold the same draw in bits 16 to 30. This picks the one whose other bits are
    // zero, so the draw must lie within 0 to 32767 to stay clear of bit 31.
    const std::uint32_t successor = static_cast<std::uint32_t>(draw) << 16;
    // The recurrence multiplies and then adds 12345, so going back subtracts first and then
    // multiplies by the inverse. For draw 0 the subtraction wraps below zero, which is still right
    // modulo 2^32.
    return (successor - 12345u) * inverse;
}

// Replaces the state of the shared generator, so the sequence in progress is given up. A test that
// counts draws afterwards has to seed with 1 again.
void make_next_draw(int draw)
{
    seed_random_draws(seed_before_draw(draw));
}

// Draw number k (from 1) of the sequence for seed 1.
int seed_one_draw(int k)
{
    // A state of its own keeps this from disturbing the shared generator under test. From state 1
    // the recurrence gives 1103527590, whose bits 16 to 30 make the first draw 16838.
    std::uint32_t state = 1;
    int draw = 0;
    for (int i = 0; i < k; ++i) {
        draw = random_draw_r(state);
    }
    return draw;
}

// Check that exactly made draws have been taken from the seed-1 sequence, by the next two.
void expect_draws_made(int made)
{
    // Both draws are taken from the shared generator, so the check itself moves the sequence on by
    // two and is good for one use per seeding. Comparing two neighbouring draws makes a chance
    // match at a wrong position far less likely than comparing one.
    const int next = random_draw();
    const int after = random_draw();
    EXPECT_EQ(next, seed_one_draw(made + 1)) << "after " << made << " draws";
    EXPECT_EQ(after, seed_one_draw(made + 2)) << "after " << made << " draws";
}

std::chrono::microseconds elapsed_since(Clock::time_point start)
{
    // The cast cuts off fractions of a microsecond, so a lower bound on a sleep cannot be met by
    // rounding up.
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// Each case starts from an empty list, the default settings and the sequence for seed 1.
class ListWorkload : public testing::Test {
protected:
    // The list, both settings and the generator are process-wide, so whatever an earlier test left
    // in them would change the lists and draw counts expected here.
    void SetUp() override
    {
        value_list.clear();
        item_count = 1000;
        insert_probability = 0.1;
        seed_random_draws(1);
    }
    void TearDown() override { value_list.clear(); }
};

TEST(SeedBeforeDraw, MakesEveryDrawNext)
{
    for (int draw = 0; draw <= random_draw_max; ++draw) {
        make_next_draw(draw);
        ASSERT_EQ(random_draw(), draw);
    }
}

// These hold at compile time, so both functions must stay constexpr. The first product needs 47
// bits and would be wrong in 32-bit arithmetic.
static_assert(scale_of_draw(32767, 4294967295u) == 4294967295u);
static_assert(!draw_means_insert(0, not_a_number));

TEST(ScaleOfDraw, StaysWithinZeroToNAndReachesNOnlyAtTheTop)
{
    struct Case {
        int draw;
        std::uint64_t n;
        std::uint64_t scaled;
    };
    // The scaled value is draw * n / 32767 rounded down. For draw 16384 and n 1000 that is 500.02,
    // so 500; for 32766 it is 999.97, so 999. Only the top draw reaches n.
    const Case cases[] = {
        {0, 0, 0},
        {32767, 0, 0},
        {0, 4294967295u, 0},
        {1, 1, 0},
        {32766, 1, 0},
        {32767, 1, 1},
        {16384, 1000, 500},
        {32766, 1000, 999},
        {32767, 1000, 1000},
        {1, 4294967295u, 131076},
        {16384, 4294967295u, 2147549185u},
        {32766, 4294967295u, 4294836218u},
        {32767, 4294967295u, 4294967295u},
        // A list longer than 2^32 nodes: twice the largest item count.
        {32767, 8589934590u, 8589934590u},
        {16384, 8589934590u, 4295098371u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_of_draw(c.draw, c.n), c.scaled) << "draw " << c.draw << ", n " << c.n;
    }
}

TEST(DrawMeansInsert, ComparesTheDrawOver32767WithP)
{
    struct Case {
        int draw;
        double p;
        bool insert;
    };
    // The comparison is strict: 3276 / 32767 is just below 0.1 and inserts, while 3277 / 32767 is
    // just above it and does not. With p at 1.0 the top draw gives exactly 1 and still means a
    // search, so inserting at each draw takes a p above 1.
    const Case cases[] = {
        {0, 0.1, true},           {3276, 0.1, true},
        {3277, 0.1, false},       {32767, 0.1, false},
        {32766, 1.0, true},       {32767, 1.0, false},
        {0, 2.0, true},           {32767, 2.0, true},
        {0, 0.0, false},          {0, -0.0, false},
        {0, -0.5, false},         {32767, -0.5, false},
        {0, not_a_number, false}, {32767, not_a_number, false},
        {0, 1e-9, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw_means_insert(c.draw, c.p), c.insert) << "draw " << c.draw << ", p " << c.p;
    }
}

TEST_F(ListWorkload, EachDrawingFunctionMakesOneDraw)
{
    for (int draw : {0, 3276, 3277, 16384, 32767}) {
        make_next_draw(draw);
        EXPECT_EQ(scale_draw(1000), scale_of_draw(draw, 1000)) << draw;
        // The draw was used up by the call above, so it is made next again before the second
        // function is tried.
        make_next_draw(draw);
        EXPECT_EQ(draw_is_insert(0.1), draw_means_insert(draw, 0.1)) << draw;
    }

    seed_random_draws(1);
    scale_draw(1000);
    expect_draws_made(1);
    seed_random_draws(1);
    draw_is_insert(0.1);
    expect_draws_made(1);
}

TEST_F(ListWorkload, AnOperationDrawsItsValueThenItsKind)
{
    item_count = 1000;
    insert_probability = 0.5;
    // The order of the two draws is part of the contract: swapping value and kind would change the
    // lists that the timed phase is expected to give.
    const TimedOperation operation = draw_operation();
    EXPECT_EQ(operation.value, scale_of_draw(seed_one_draw(1), 1000));
    EXPECT_EQ(operation.is_insert, draw_means_insert(seed_one_draw(2), 0.5));
    expect_draws_made(2);
}

TEST_F(ListWorkload, InsertGoesWhereThePositionDrawPoints)
{
    struct Case {
        Values before;
        int position_draw;
        Values after;
    };
    // The position is the draw scaled to the current length. With three nodes, 16384 gives 1.5, so
    // 1, and 32766 gives 2.9999, so 2; 32767 gives 3, which is the end. An empty list leaves
    // position 0 whatever the draw.
    const Case cases[] = {
        {{}, 0, {99}},
        {{}, 32767, {99}},
        {{10, 20, 30}, 0, {99, 10, 20, 30}},
        {{10, 20, 30}, 16384, {10, 99, 20, 30}},
        {{10, 20, 30}, 32766, {10, 20, 99, 30}},
        {{10, 20, 30}, 32767, {10, 20, 30, 99}},
    };
    for (const Case& c : cases) {
        value_list = c.before;
        make_next_draw(c.position_draw);
        const auto start = Clock::now();
        insert_at_random_position(99);
        // The insert has to include its sleep of at least 2 ms; a lower bound is safe on a busy
        // machine, where sleeps only get longer.
        EXPECT_GE(elapsed_since(start), std::chrono::milliseconds(2));
        EXPECT_EQ(value_list, c.after) << "position draw " << c.position_draw;
        EXPECT_EQ(list_length(), c.after.size());
    }
}

TEST_F(ListWorkload, SearchStopsAtTheFirstMatch)
{
    value_list = {3, 5, 3, 5};
    // Iterators are compared rather than values, because both 3 and 5 occur twice and the value
    // alone would not tell which node was found.
    EXPECT_EQ(first_node_holding(3), value_list.cbegin());
    EXPECT_EQ(first_node_holding(5), std::next(value_list.cbegin()));
    EXPECT_EQ(first_node_holding(7), value_list.cend());

    const auto start = Clock::now();
    search_value(5);
    EXPECT_GE(elapsed_since(start), std::chrono::milliseconds(1));
    EXPECT_EQ(value_list, (Values{3, 5, 3, 5}));
}

TEST_F(ListWorkload, SearchWithoutMatchDoesNotSleep)
{
    value_list = {3, 5, 3, 5};
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i) {
        search_value(7);
    }
    // One sleep per search would take at least 200 ms.
    EXPECT_LT(elapsed_since(start), std::chrono::milliseconds(100));
    expect_draws_made(0);
}

TEST_F(ListWorkload, FillPhaseBuildsTheSameListOnEveryMachine)
{
    item_count = 5;
    fill_list();
    // Each item draws its value and then its position. The first draw, 16838, gives 16838 * 5 /
    // 32767 = 2. All five positions scale to 0 here, so the values stand in reverse order of
    // drawing.
    EXPECT_EQ(value_list, (Values{2, 3, 4, 1, 2}));
    expect_draws_made(10);
}

TEST_F(ListWorkload, FillPhaseHoldsItemCountValuesUpToItemCount)
{
    item_count = 40;
    pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
    // The guarded fill must make the same two draws per item as the unguarded one, hence 80 for 40
    // items.
    fill_list(&guard);
    EXPECT_EQ(list_length(), 40u);
    for (std::uint32_t value : value_list) {
        EXPECT_LE(value, 40u);
    }
    expect_draws_made(80);
    // The guard is held around each insert only, and released at the end.
    EXPECT_EQ(pthread_mutex_trylock(&guard), 0);
    // The successful trylock above has taken the mutex, so it is given back here.
    pthread_mutex_unlock(&guard);
}

TEST_F(ListWorkload, TimedPhaseGivesTheSameListOnEveryMachine)
{
    item_count = 8;
    insert_probability = 0.5;
    fill_list();
    // The timed phase starts from this list, so a wrong fill ends the test instead of causing a
    // second, misleading mismatch.
    ASSERT_EQ(value_list, (Values{3, 0, 2, 7, 5, 7, 2, 4}));
    run_operations_in_turn();
    // Three inserts: 16 fill draws, 2 per operation and 1 more per insert.
    EXPECT_EQ(value_list, (Values{3, 0, 2, 7, 5, 6, 4, 7, 2, 2, 4}));
    expect_draws_made(16 + 2 * 8 + 3);
}

// Run the fill and the timed phase from seed 1; the list afterwards.
Values run_workload_from_seed_one()
{
    // Clearing and seeding both matter: leftover nodes would shift the insert positions, and a
    // running sequence would give other draws. The two settings are taken as the caller left them.
    value_list.clear();
    seed_random_draws(1);
    fill_list();
    run_operations_in_turn();
    return value_list;
}

TEST_F(ListWorkload, TwoRunsWithTheSameSettingsPerformTheSameOperations)
{
    item_count = 30;
    insert_probability = 0.3;
    const Values first = run_workload_from_seed_one();
    const Values second = run_workload_from_seed_one();
    EXPECT_EQ(first, second);
    // Searches leave the list alone, so its growth beyond the 30 filled values counts the inserts.
    // The size is made signed before the subtraction, so a list that came out too short gives a
    // negative number and fails the check below.
    const int inserts = static_cast<int>(first.size()) - 30;
    EXPECT_GT(inserts, 0);
    EXPECT_LT(inserts, 30);
    // The second run seeded the generator afresh, so the count covers that run alone: two draws
    // per fill item, two per operation and one more per insert.
    expect_draws_made(2 * 30 + 2 * 30 + inserts);
}

TEST_F(ListWorkload, ProbabilityAtOrBelowZeroOnlySearches)
{
    item_count = 30;
    for (double p : {0.0, -1.0, not_a_number}) {
        insert_probability = p;
        value_list.clear();
        // Seeded again for each p, since the draw check at the end of the previous round has moved
        // the sequence on.
        seed_random_draws(1);
        fill_list();
        const Values filled = value_list;
        run_operations_in_turn();
        EXPECT_EQ(value_list, filled) << "p " << p;
        expect_draws_made(4 * 30);
    }
}

TEST_F(ListWorkload, ProbabilityAboveOneOnlyInserts)
{
    item_count = 30;
    insert_probability = 2.0;
    fill_list();
    run_operations_in_turn();
    EXPECT_EQ(list_length(), 60u);
    for (std::uint32_t value : value_list) {
        EXPECT_LE(value, 30u);
    }
    // Filling takes two draws per item. Each operation here is an insert and takes three: value,
    // kind and position.
    expect_draws_made(2 * 30 + 3 * 30);
}

TEST_F(ListWorkload, OneItemMeansOneFillInsertAndOneOperation)
{
    item_count = 1;
    insert_probability = 2.0;
    fill_list();
    ASSERT_EQ(list_length(), 1u);
    run_operations_in_turn();
    EXPECT_EQ(list_length(), 2u);
    for (std::uint32_t value : value_list) {
        EXPECT_LE(value, 1u);
    }
    expect_draws_made(5);
}

struct ArgumentsCase {
    std::vector<std::string> arguments; // after the program name
    std::uint32_t item_count;
    double insert_probability; // NaN: expect NaN
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as ArgumentsCase. A failing case is then named by its arguments.
void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.arguments);
}

class ParseRunArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseRunArguments, SetsBothSettings)
{
    // This suite does not use the ListWorkload fixture, so it sets the defaults itself; the cases
    // for missing or rejected arguments expect to find them unchanged.
    item_count = 1000;
    insert_probability = 0.1;
    std::vector<std::string> words = {"listst"};
    words.insert(words.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char*> argv;
    // The pointers are taken once words is complete, because growing the vector could move the
    // strings and leave argv dangling.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // As for main, argv ends in a null pointer that the argument count leaves out.
    argv.push_back(nullptr);
    parse_run_arguments(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(item_count, GetParam().item_count);
    if (std::isnan(GetParam().insert_probability)) {
        EXPECT_TRUE(std::isnan(insert_probability)) << insert_probability;
    } else {
        EXPECT_EQ(insert_probability, GetParam().insert_probability);
    }
}

// The count keeps its low 32 bits: 4294967297 becomes 1, and 4294967296 becomes 0, which like
// unreadable text leaves the default. Trailing text is ignored, so 0x10 reads as 0. For the
// probability, zero of either sign keeps the default, while NaN and negative values are taken
// over.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRunArguments,
    testing::Values(ArgumentsCase{{}, 1000, 0.1}, ArgumentsCase{{"500"}, 500, 0.1}, ArgumentsCase{{"0"}, 1000, 0.1},
                    ArgumentsCase{{"4294967296"}, 1000, 0.1}, ArgumentsCase{{"4294967297"}, 1, 0.1},
                    ArgumentsCase{{"-1"}, 4294967295u, 0.1}, ArgumentsCase{{"4294967295"}, 4294967295u, 0.1},
                    ArgumentsCase{{"abc"}, 1000, 0.1}, ArgumentsCase{{"12abc"}, 12, 0.1},
                    ArgumentsCase{{"  42"}, 42, 0.1}, ArgumentsCase{{"0x10"}, 1000, 0.1},
                    // Beyond 64 bits the conversion saturates at 2^63 - 1, whose low 32 bits are all ones.
                    ArgumentsCase{{"99999999999999999999"}, 4294967295u, 0.1}, ArgumentsCase{{"500", "0.5"}, 500, 0.5},
                    ArgumentsCase{{"500", "0"}, 500, 0.1}, ArgumentsCase{{"500", "-0.0"}, 500, 0.1},
                    ArgumentsCase{{"500", "abc"}, 500, 0.1}, ArgumentsCase{{"500", "nan"}, 500, not_a_number},
                    ArgumentsCase{{"500", "NaN"}, 500, not_a_number}, ArgumentsCase{{"500", "-0.5"}, 500, -0.5},
                    ArgumentsCase{{"500", "2"}, 500, 2.0}, ArgumentsCase{{"500", "1e-1x"}, 500, 0.1},
                    ArgumentsCase{{"abc", "0.25"}, 1000, 0.25}, ArgumentsCase{{"7", "0.3", "9", "x"}, 7, 0.3}));

// Capture what print_evaluation_time writes to standard output.
std::string evaluation_line(CycleCount elapsed, std::uint64_t rate)
{
    std::ostringstream captured;
    // Only the buffer is swapped, so the number formatting remains that of std::cout. The original
    // must go back before captured is destroyed, or std::cout would keep a pointer to a dead
    // buffer.
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    print_evaluation_time(elapsed, rate);
    std::cout.rdbuf(original);
    return captured.str();
}

TEST(PrintEvaluationTime, WritesSecondsWithSixSignificantDigits)
{
    struct Case {
        CycleCount elapsed;
        std::uint64_t rate;
        const char* line;
    };
    // Six significant digits turn 12.3456789 into 12.3457, and a value with seven digits before
    // the point, 1234567, into exponent form. Trailing zeros are dropped, so an exact 3 has no
    // decimals.
    const Case cases[] = {
        {3'000'000'000, 2'000'000'000, "evaluation time: 1.5 sec.\n"},
        {12'345'678'900, 1'000'000'000, "evaluation time: 12.3457 sec.\n"},
        {7'788'444'000, 2'596'148'000, "evaluation time: 3 sec.\n"},
        {0, 2'596'148'000, "evaluation time: 0 sec.\n"},
        {1, 1'000'000'000, "evaluation time: 1e-09 sec.\n"},
        {259'614'800, 2'596'148'000, "evaluation time: 0.1 sec.\n"},
        {1'234'567'000'000'000, 1'000'000'000, "evaluation time: 1.23457e+06 sec.\n"},
        // Past 2^64 / 10^9 cycles the conversion still holds.
        {18'000'000'000'000'000'000u, 2'000'000'000, "evaluation time: 9e+09 sec.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluation_line(c.elapsed, c.rate), c.line);
    }
}

} // namespace
