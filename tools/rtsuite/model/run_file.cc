/*
 * Turns a SuiteReport into the JSON text of a run file and back, for the current layout and
 * earlier ones. Writing goes through report_to_json, where to_file walks the report record by
 * record and the layout version is added last. Reading goes from read_run_file to
 * report_from_json, which first settles the version, then lets from_file and read_field call each
 * other down the document, and at the end sets what older files could not say. Both directions use
 * the same fields_of and names_of tables, so a key or a name changed there changes reading and
 * writing together. Values that do not fit end in a StepFailure naming their place.
 */
#include "run_file.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>

#include "field_table.h"
#include "text_file.h"
#include "value_names.h"

namespace {

using nlohmann::json;

// The layout version from which a field must be present; a file of an earlier version may lack it.
constexpr int from_version_1 = 1;
// Fields added while version 1 was written, and the settings and the order of the runs, which
// version 2 added.
constexpr int from_version_2 = 2;
// The order of the runs and its seed.
constexpr int from_version_3 = 3;
// The A/B session's sides, pairs and verdicts.
constexpr int from_version_4 = 4;
// The runs' process IDs and --explain's findings.
constexpr int from_version_5 = 5;
// The sides whose runs failed in an A/B session; an unbounded figure is written as "inf".
constexpr int from_version_6 = 6;
// The command line, the probe's length in seconds, each run's measured span, the first run that
// sized the runs again, a failed run that sized the others; log-linear histograms, whose layout
// each record names (files before it hold power-of-two ones).
constexpr int from_version_7 = 7;
// The counter's step, what a program's average is of, and the p50's steps where a verdict took the
// average instead.
constexpr int from_version_8 = 8;
// The architecture the programs were built for and the counter they read.
constexpr int from_version_9 = 9;
// The label the run was given.
constexpr int from_version_10 = 10;

// Each record's fields, in the file's terms; the writer and the reader both go by these lists.
constexpr auto fields_of(std::type_identity<ResultLine>)
{
    // The strings are the keys in the file: rename one and files already written are refused as
    // lacking it, or lose its value where their version lets it be absent. The overloads of
    // fields_of must stand above HasFields and the templates below, because ordinary name lookup
    // in a template sees only what is declared before it.
    return std::tuple{field("identity", &ResultLine::identity), field("total", &ResultLine::total),
                      field("label", &ResultLine::label), field("average", &ResultLine::average)};
}

constexpr auto fields_of(std::type_identity<Spread>)
{
    return std::tuple{field("min", &Spread::min), field("median", &Spread::median), field("max", &Spread::max)};
}

constexpr auto fields_of(std::type_identity<TraceSummary>)
{
    return std::tuple{field("length", &TraceSummary::length), field("holder_changes", &TraceSummary::holder_changes),
                      field("longest_run", &TraceSummary::longest_run)};
}

constexpr auto fields_of(std::type_identity<SchedulingState>)
{
    return std::tuple{field("policy", &SchedulingState::policy), field("priority", &SchedulingState::priority)};
}

constexpr auto fields_of(std::type_identity<DistributionSummary>)
{
    using D = DistributionSummary;
    return std::tuple{field("count", &D::count), field("min", &D::min), field("p50", &D::p50),
                      field("p90", &D::p90),     field("p99", &D::p99), field("p99_9", &D::p99_9),
                      field("max", &D::max)};
}

constexpr auto fields_of(std::type_identity<MachineCheck>)
{
    using C = MachineCheck;
    return std::tuple{field("hypervisor", &C::hypervisor),
                      field("hypervisor_name", &C::hypervisor_name),
                      field("cpus_used", &C::cpus_used),
                      field("processors_online", &C::processors_online),
                      field("steal_percent", &C::steal_percent),
                      field("clocksource_at_start", &C::clocksource_at_start),
                      field("clocksource_at_end", &C::clocksource_at_end),
                      field("constant_tsc", &C::constant_tsc),
                      field("nonstop_tsc", &C::nonstop_tsc),
                      field("frequency_governors", &C::frequency_governors),
                      field("load_average_1min_at_start", &C::load_average_1min_at_start),
                      field("load_average_1min_at_end", &C::load_average_1min_at_end),
                      field("smt_siblings_not_used", &C::smt_siblings_not_used),
                      field("busiest_sibling", &C::busiest_sibling),
                      field("busiest_sibling_busy_percent", &C::busiest_sibling_busy_percent),
                      field("preempt_rt", &C::preempt_rt),
                      field("isolated_cpus", &C::isolated_cpus),
                      field("kernel_command_line", &C::kernel_command_line)};
}

constexpr auto fields_of(std::type_identity<MachineInfo>)
{
    using M = MachineInfo;
    // The version on a field is the first at which its absence is an error. A version 8 file
    // without "architecture" is still read and leaves the member as the record's own default has
    // it; a version 9 file without it is refused.
    return std::tuple{field("host_name", &M::host_name, from_version_2),
                      field("cpu_model", &M::cpu_model),
                      field("cores", &M::cores),
                      field("kernel", &M::kernel),
                      field("architecture", &M::architecture, from_version_9),
                      field("counter", &M::counter, from_version_9),
                      field("cycles_per_second", &M::cycles_per_second),
                      field("counter_step_cycles", &M::counter_step_cycles, from_version_8),
                      field("rtsuite_version", &M::rtsuite_version, from_version_1),
                      field("build_type", &M::build_type, from_version_1),
                      field("check", &M::check, from_version_1)};
}

constexpr auto fields_of(std::type_identity<RunRecord>)
{
    using R = RunRecord;
    // "distribution" and "histogram" are required from version 2 but "histogram_layout" only from
    // 7, so files of versions 2 to 6 can hold buckets without naming their layout.
    // report_from_json fills the layout in for them.
    return std::tuple{field("command", &R::command),
                      field("exit_status", &R::exit_status),
                      field("end_signal", &R::end_signal),
                      field("timed_out", &R::timed_out),
                      field("elapsed_seconds", &R::elapsed_seconds),
                      field("out", &R::out),
                      field("err", &R::err),
                      field("results", &R::results),
                      field("evaluation_seconds", &R::evaluation_seconds),
                      field("trace", &R::trace),
                      field("distribution", &R::distribution, from_version_2),
                      field("histogram", &R::histogram, from_version_2),
                      field("histogram_layout", &R::histogram_layout, from_version_7),
                      field("scheduling", &R::scheduling, from_version_1),
                      field("failure", &R::failure),
                      field("sequence", &R::sequence, from_version_2),
                      field("side", &R::side, from_version_4),
                      field("pair", &R::pair, from_version_4),
                      field("pid", &R::pid, from_version_5),
                      field("measured_seconds", &R::measured_seconds, from_version_7)};
}

constexpr auto fields_of(std::type_identity<ProgramAggregate>)
{
    using A = ProgramAggregate;
    // The layout is kept here as well as in each RunRecord, with the same gap between versions 2
    // and 7. Code that sets one for an older file must set the other too.
    return std::tuple{field("cycles_per_op", &A::cycles_per_op),
                      field("ns_per_op", &A::ns_per_op),
                      field("evaluation_seconds", &A::evaluation_seconds),
                      field("trace_holder_changes", &A::trace_holder_changes),
                      field("trace_longest_run", &A::trace_longest_run),
                      field("distribution", &A::distribution, from_version_2),
                      field("histogram", &A::histogram, from_version_2),
                      field("histogram_layout", &A::histogram_layout, from_version_7),
                      field("run_variation", &A::run_variation, from_version_2)};
}

constexpr auto fields_of(std::type_identity<ExplainedCause>)
{
    using C = ExplainedCause;
    return std::tuple{field("kind", &C::kind),
                      field("name", &C::name),
                      field("number", &C::number),
                      field("priority", &C::priority),
                      field("policy", &C::policy),
                      field("cycles", &C::cycles),
                      field("occurrences", &C::occurrences)};
}

constexpr auto fields_of(std::type_identity<CauseOverOperations>)
{
    using C = CauseOverOperations;
    return std::tuple{field("kind", &C::kind),
                      field("name", &C::name),
                      field("number", &C::number),
                      field("priority", &C::priority),
                      field("policy", &C::policy),
                      field("operations", &C::operations),
                      field("excess_cycles", &C::excess_cycles),
                      field("share", &C::share)};
}

constexpr auto fields_of(std::type_identity<ExplainedOperation>)
{
    using O = ExplainedOperation;
    return std::tuple{field("run", &O::run),
                      field("thread", &O::thread),
                      field("cycles", &O::cycles),
                      field("start", &O::start),
                      field("cpu", &O::cpu),
                      field("excess_cycles", &O::excess_cycles),
                      field("unexplained", &O::unexplained),
                      field("causes", &O::causes),
                      field("own_cycles", &O::own_cycles),
                      field("not_seen_cycles", &O::not_seen_cycles)};
}

constexpr auto fields_of(std::type_identity<ProgramExplanation>)
{
    using E = ProgramExplanation;
    // None of these fields carries a version of its own, since the record hangs from
    // ProgramReport's "explanation", which is itself required only from version 5. A field added
    // here later needs its own version, or the files that already hold explanations would be
    // refused.
    return std::tuple{field("worst_asked", &E::worst_asked),
                      field("events", &E::events),
                      field("lost_events", &E::lost_events),
                      field("steal_percent", &E::steal_percent),
                      field("operations", &E::operations),
                      field("causes", &E::causes),
                      field("operations_explained", &E::operations_explained),
                      field("excess_cycles", &E::excess_cycles),
                      field("not_seen_cycles", &E::not_seen_cycles),
                      field("not_seen_share", &E::not_seen_share)};
}

constexpr auto fields_of(std::type_identity<ProbeRun>)
{
    // "probe" is required from version 1 but the probe's "elapsed_seconds" only from 7, so a
    // version 3 file may hold a probe with the first two figures alone.
    return std::tuple{field("ops", &ProbeRun::ops), field("smallest_span_cycles", &ProbeRun::smallest_span_cycles),
                      field("elapsed_seconds", &ProbeRun::elapsed_seconds, from_version_7)};
}

constexpr auto fields_of(std::type_identity<SizingFailure>)
{
    return std::tuple{field("run", &SizingFailure::run), field("failure", &SizingFailure::failure),
                      field("err", &SizingFailure::err)};
}

constexpr auto fields_of(std::type_identity<ProgramReport>)
{
    using P = ProgramReport;
    // Newer members carry the version that brought them even when they are optional: from that
    // version on, the writer puts null for none, and a key that is not there at all counts as an
    // error.
    return std::tuple{field("name", &P::name),
                      field("side", &P::side, from_version_4),
                      field("operation", &P::operation),
                      field("average_operation", &P::average_operation, from_version_8),
                      field("placement", &P::placement, from_version_1),
                      field("cpus", &P::cpus, from_version_1),
                      field("bound_each_thread", &P::bound_each_thread, from_version_1),
                      field("ops_per_run", &P::ops_per_run),
                      field("ops_chosen_by", &P::ops_chosen_by, from_version_1),
                      field("probe", &P::probe, from_version_1),
                      field("resized_by", &P::resized_by, from_version_7),
                      field("sizing_failure", &P::sizing_failure, from_version_7),
                      field("runs", &P::runs),
                      field("aggregate", &P::aggregate),
                      field("explanation", &P::explanation, from_version_5)};
}

constexpr auto fields_of(std::type_identity<RunSettings>)
{
    using S = RunSettings;
    // The settings came with version 2, "order" and "seed" with version 3. A version 2 file
    // therefore has settings without an order, which report_from_json supplies after the fields
    // are read.
    return std::tuple{field("repeat", &S::repeat),
                      field("ops", &S::ops),
                      field("min_time_seconds", &S::min_time_seconds),
                      field("placement", &S::placement),
                      field("cpus", &S::cpus),
                      field("trace", &S::trace),
                      field("distribution", &S::distribution),
                      field("time_limit_seconds", &S::time_limit_seconds),
                      field("program_directory", &S::program_directory),
                      field("order", &S::order, from_version_3),
                      field("seed", &S::seed, from_version_3),
                      field("explain", &S::explain, from_version_5),
                      field("explain_events", &S::explain_events, from_version_5)};
}

constexpr auto fields_of(std::type_identity<SessionSide>)
{
    using S = SessionSide;
    return std::tuple{field("options", &S::options), field("settings", &S::settings), field("priority", &S::priority)};
}

constexpr auto fields_of(std::type_identity<SessionSettings>)
{
    using S = SessionSettings;
    // The key is "new" but the member is new_side, because new is a keyword in C++.
    return std::tuple{field("seed", &S::seed),
                      field("base", &S::base),
                      field("new", &S::new_side),
                      field("pairs", &S::pairs),
                      field("looks", &S::looks),
                      field("verdict_confidence", &S::verdict_confidence),
                      field("threshold_percent", &S::threshold_percent),
                      field("budget_seconds", &S::budget_seconds)};
}

constexpr auto fields_of(std::type_identity<ChangeInterval>)
{
    // Either end may be infinite; to_file then writes it as a string and from_file turns it back,
    // so a reader of the JSON must expect a number or a string here.
    return std::tuple{field("low", &ChangeInterval::low), field("high", &ChangeInterval::high)};
}

constexpr auto fields_of(std::type_identity<SideFailure>)
{
    using F = SideFailure;
    return std::tuple{field("side", &F::side), field("failed_runs", &F::failed_runs), field("runs", &F::runs),
                      field("last_failure", &F::last_failure), field("last_err", &F::last_err)};
}

constexpr auto fields_of(std::type_identity<PairedVerdict>)
{
    using V = PairedVerdict;
    // "figure" alone is made with named_or_empty_field, so its none is not told by null only;
    // read_field has a branch for it. "p50_counter_steps" and "failures" came after the comparison
    // itself, which dates from version 4, and so carry later versions.
    return std::tuple{field("name", &V::name),
                      field("verdict", &V::verdict),
                      field("change", &V::change),
                      field("interval", &V::interval),
                      field("pairs", &V::pairs),
                      named_or_empty_field("figure", &V::figure),
                      field("p50_counter_steps", &V::p50_counter_steps, from_version_8),
                      field("base_median", &V::base_median),
                      field("new_median", &V::new_median),
                      field("pairs_to_settle", &V::pairs_to_settle),
                      field("p99_change", &V::p99_change),
                      field("p99_interval", &V::p99_interval),
                      field("failures", &V::failures, from_version_6)};
}

constexpr auto fields_of(std::type_identity<SuiteReport>)
{
    using S = SuiteReport;
    // The root record of the document. "schema_version" is not listed, as it belongs to the file
    // and not to the report: report_to_json adds it and schema_version() reads it.
    return std::tuple{field("date", &S::date, from_version_2),
                      field("command_line", &S::command_line, from_version_7),
                      field("label", &S::label, from_version_10),
                      field("machine", &S::machine),
                      field("settings", &S::settings, from_version_2),
                      field("priority", &S::priority, from_version_1),
                      field("programs", &S::programs),
                      field("warnings", &S::warnings, from_version_1),
                      field("all_succeeded", &S::all_succeeded),
                      field("session", &S::session, from_version_4),
                      field("comparison", &S::comparison, from_version_4)};
}

// The histogram layouts and what chose the runs' length, which only the file names.
constexpr auto names_of(std::type_identity<HistogramLayout>)
{
    // std::pair deduces const char* from each literal, whatever its length, so the pairs share one
    // type and std::array can be deduced from them. The names are part of the file format, like
    // the keys.
    return std::array{std::pair{HistogramLayout::log_linear, "log_linear"},
                      std::pair{HistogramLayout::power_of_two, "power_of_two"}};
}

constexpr auto names_of(std::type_identity<CounterSource>)
{
    // Hands on a table that exists elsewhere, so that to_file and from_file reach CounterSource's
    // names by the same call as those of the other enums.
    return counter_source_names;
}

constexpr auto names_of(std::type_identity<RunLength>)
{
    // default_length is named "default" in the file; the enumerator cannot have that name, as it
    // is a C++ keyword.
    return std::array{std::pair{RunLength::min_time, "min_time"}, std::pair{RunLength::ops, "ops"},
                      std::pair{RunLength::workload, "workload"}, std::pair{RunLength::default_length, "default"}};
}

// A record: a type with a list of fields (a constraint whose call cannot be made is not met).
template <class T>
concept HasFields = std::is_class_v<decltype(fields_of(std::type_identity<T>{}))>;

// JSON has no infinity, so an unbounded figure (an interval from too few pairs) is one of these.
constexpr const char* positive_infinity = "inf";
constexpr const char* negative_infinity = "-inf";

// The value as the file holds it: absent figures as null, a histogram bucket as [lower_bound, count],
// an infinite figure as "inf" or "-inf".
template <class T>
json to_file(const T& value)
{
    // The branch is chosen at compile time from the member's type, so a new kind of member needs a
    // branch here and a matching one in from_file. A record type without a fields_of list would
    // fall through to the last branch, where json cannot be built from it and the build fails.
    if constexpr (HasFields<T>) {
        json object = json::object();
        // The lambda calls to_file again for each member, which is how nested records and lists
        // are written. nlohmann::json keeps an object's keys sorted, so the order of a fields_of
        // list does not set the order in the file.
        write_fields(object, value, fields_of(std::type_identity<T>{}),
                     [](const auto& member) { return to_file(member); });
        return object;
    } else if constexpr (is_optional<T>) {
        // None is written as null and not left out, because the reader refuses a missing key once
        // the file's version requires it.
        return value ? to_file(*value) : json(nullptr);
    } else if constexpr (is_list<T>) {
        // Starts as an array, so an empty list is written as [] and not as null, which from_file
        // would refuse as "not a list".
        json list = json::array();
        for (const auto& item : value) {
            list.push_back(to_file(item));
        }
        return list;
    } else if constexpr (std::is_same_v<T, HistogramBucket>) {
        // A bucket with lower bound 64 and count 3 becomes [64,3]. The position alone tells the
        // two numbers apart, so from_file must take them in the same order.
        return json::array({value.lower_bound, value.count});
    } else if constexpr (std::is_enum_v<T>) {
        for (const auto& [named, name] : names_of(std::type_identity<T>{})) {
            if (named == value) {
                return json(name);
            }
        }
        // Reached when an enumerator is not in its names_of table. Failing here keeps a value out
        // of the file that from_file could not match to a name; whoever adds an enumerator must
        // add its name too.
        throw StepFailure("a value without a name in the run file");
    } else if constexpr (std::is_floating_point_v<T>) {
        // Infinity has to be caught before json(value), since the library writes a non-finite
        // number as null, and null is not accepted for a plain number on reading.
        if (std::isinf(value)) {
            return json(value > 0 ? positive_infinity : negative_infinity);
        }
        return json(value);
    } else {
        // Strings, booleans and whole numbers come here. Unsigned members stay unsigned in the
        // JSON value, so counts above the largest int64_t are written in full.
        return json(value);
    }
}

// What is wrong at that place of the document.
[[noreturn]] void refuse(const std::string& where, const std::string& what)
{
    throw StepFailure(where + ": " + what);
}

// Declared ahead because read_field and from_file call each other: a record reads its fields, and
// a field's value may be a record again.
template <class T>
void from_file(const json& value, const std::string& where, int version, T& target);

// A whole number that T holds.
template <class T>
T whole_number(const json& value, const std::string& where)
{
    // The test goes by how the number is written: 3 passes, while 3.0 is held as a floating-point
    // number and is refused although its value is whole.
    if (!value.is_number_integer()) {
        refuse(where, "not a whole number");
    }
    using Limits = std::numeric_limits<T>;
    // Compares as uint64_t, the widest type in play, before anything is narrowed to T. For a
    // 32-bit int, 3000000000 is above 2147483647 and does not fit, where a plain get<int>() would
    // have changed the value silently.
    const auto fits_above = [](std::uint64_t number) { return number <= static_cast<std::uint64_t>(Limits::max()); };
    // is_number_unsigned() is asked first, because a number above the largest int64_t would turn
    // negative if read as signed. A negative number fits only a signed T and only down to its
    // minimum: -1 for a uint64_t fails at is_signed.
    const bool fits = value.is_number_unsigned() || value.get<std::int64_t>() >= 0
                          ? fits_above(value.get<std::uint64_t>())
                          : Limits::is_signed && value.get<std::int64_t>() >= static_cast<std::int64_t>(Limits::min());
    if (!fits) {
        refuse(where, value.dump() + " is out of range (" + std::to_string(Limits::min()) + " to " +
                          std::to_string(Limits::max()) + ")");
    }
    return value.get<T>();
}

// Read one field of a record: a field the file's version must have is required; null stands for
// none where the member is optional.
template <class Record, class Value>
void read_field(const json& object, const std::string& where, int version, const Field<Record, Value>& field,
                Record& record)
{
    // Builds the path shown in messages. At the root, where is empty and the key stands alone;
    // further down the parts are joined, as in "programs[0].runs[2].pid".
    const std::string place = where.empty() ? field.key : where + "." + field.key;
    const auto found = object.find(field.key);
    if (found == object.end()) {
        // With "pid" required from version 5, a version 4 file without it returns here and the
        // member keeps the value it was created with, while a version 5 file is refused. Null is
        // not the same as missing: the key is found and goes on to from_file.
        if (version >= field.required_from) {
            refuse(place, "missing");
        }
        return;
    }
    if constexpr (is_optional<Value>) {
        // A field marked none_as_empty_name has a string that stands for none, next to null. It
        // must be caught before from_file, which would treat the string as a value of the member's
        // type and look it up or store it.
        if (field.none_as_empty_name && *found == "") {
            (record.*(field.member)).reset();
            return;
        }
    }
    from_file(*found, place, version, record.*(field.member));
}

template <class T>
void from_file(const json& value, const std::string& where, int version, T& target)
{
    if constexpr (HasFields<T>) {
        // Must come before the fields are read, since read_field looks keys up with find and takes
        // for granted that it was given an object.
        if (!value.is_object()) {
            refuse(where, "not an object");
        }
        // The fold reads the fields from left to right, and the first that fails throws, so one
        // message names one place. Only listed keys are looked up; others in the object, such as
        // "schema_version" at the root, are passed over without an error.
        std::apply([&](const auto&... fields) { (read_field(value, where, version, fields, target), ...); },
                   fields_of(std::type_identity<T>{}));
    } else if constexpr (is_optional<T>) {
        if (value.is_null()) {
            target.reset();
        } else {
            // Reads into a fresh value and moves it in only when complete, so target is not left
            // holding a half-read value if a nested field is refused. where is passed on
            // unchanged, as being optional adds no level to the path.
            typename T::value_type present{};
            from_file(value, where, version, present);
            target = std::move(present);
        }
    } else if constexpr (is_list<T>) {
        if (!value.is_array()) {
            refuse(where, "not a list");
        }
        // Replaces what the list held with default elements, one for each item, before reading.
        // Fields that an older file lacks thus keep their defaults, and nothing is left over from
        // earlier contents.
        target.assign(value.size(), {});
        for (size_t index = 0; index < value.size(); ++index) {
            from_file(value[index], where + "[" + std::to_string(index) + "]", version, target[index]);
        }
    } else if constexpr (std::is_same_v<T, HistogramBucket>) {
        // Both the kind and the size are checked before indexing, so value[0] and value[1] below
        // exist.
        if (!value.is_array() || value.size() != 2) {
            refuse(where, "not a pair [lower_bound, count]");
        }
        target = {whole_number<std::uint64_t>(value[0], where + "[0]"),
                  whole_number<std::uint64_t>(value[1], where + "[1]")};
    } else if constexpr (std::is_enum_v<T>) {
        // Gathers the names passed over, for the message alone. A RunLength that matches nothing
        // gives "not one of min_time, ops, workload, default". A value that is not a string equals
        // no name and ends in the same message.
        std::string known;
        for (const auto& [named, name] : names_of(std::type_identity<T>{})) {
            if (value == name) {
                target = named;
                return;
            }
            known += (known.empty() ? "" : ", ") + std::string(name);
        }
        refuse(where, "not one of " + known);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            refuse(where, "not a string");
        }
        target = value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        // This branch has to stand before the integral one: std::is_integral_v<bool> is true, so a
        // bool would otherwise be read as a whole number and JSON's true and false refused.
        if (!value.is_boolean()) {
            refuse(where, "not true or false");
        }
        target = value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        target = whole_number<T>(value, where);
    } else {
        // Stops the build when a member has a type that none of the branches covers, so that it is
        // not read as a floating-point number by accident.
        static_assert(std::is_floating_point_v<T>);
        // The strings are compared first because is_number() is false for them. The same constants
        // are used in to_file, so an infinite figure comes back with its sign.
        if (value == positive_infinity || value == negative_infinity) {
            target = std::numeric_limits<T>::infinity() * (value == positive_infinity ? 1 : -1);
        } else if (value.is_number()) {
            // is_number() also holds for whole numbers, so 3 is accepted for a floating-point
            // member as well as 3.0.
            target = value.get<T>();
        } else {
            refuse(where, std::string("not a number, \"") + positive_infinity + "\" or \"" + negative_infinity + "\"");
        }
    }
}

// The file's layout version: 0 for a file written before there was one.
int schema_version(const json& document)
{
    const auto found = document.find("schema_version");
    if (found == document.end()) {
        return 0;
    }
    // The kind is tested first, so the comparisons after it are between numbers. A written 0 is
    // refused, as 0 only stands for a missing key, and so is a version above
    // run_file_schema_version, whose fields this code cannot know.
    if (!found->is_number_integer() || *found < 1 || *found > run_file_schema_version) {
        std::string known;
        // Each version is followed by ", " so that "or none" can close the list: with three
        // versions the message would end in "(1, 2, 3, or none)".
        for (int version = 1; version <= run_file_schema_version; ++version) {
            known += std::to_string(version) + ", ";
        }
        refuse("schema_version", found->dump() + " is not a version this rtsuite reads (" + known + "or none)");
    }
    return found->get<int>();
}

} // namespace

std::string report_to_json(const SuiteReport& report)
{
    json document = to_file(report);
    // Set after to_file, which returns the report's own fields only. The file is always written at
    // the newest version, also for a report that was read from an older one.
    document["schema_version"] = run_file_schema_version;
    return document.dump(2) + "\n";
}

// The steps depend on their order: text to JSON, the check for an object, the version, the fields
// judged by that version, and last the values that older files imply. The caller gets a complete
// report or an exception.
SuiteReport report_from_json(const std::string& text)
{
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        throw StepFailure(std::string("not JSON: ") + error.what());
    }
    if (!document.is_object()) {
        throw StepFailure("not a JSON object");
    }
    SuiteReport report;
    const int version = schema_version(document);
    // The empty path marks the root, so places in messages start with the field's own key.
    from_file(document, "", version, report);
    // Has to follow from_file, which would leave the order at the member's default when the key is
    // absent. settings itself is tested because files before version 2 may have none.
    if (version < from_version_3 && report.settings) {
        report.settings->order = RunOrder::sequential; // the only order there was
    }
    // Set on each program's aggregate and on each of its runs, whether or not they hold a
    // histogram. Buckets from these files would be given wrong bounds if they were taken for
    // log-linear ones.
    if (version < from_version_7) {
        for (ProgramReport& program : report.programs) {
            program.aggregate.histogram_layout = HistogramLayout::power_of_two; // the only layout there was
            for (RunRecord& run : program.runs) {
                run.histogram_layout = HistogramLayout::power_of_two;
            }
        }
    }
    return report;
}

// Reading the text stands outside the try, so a failure in read_text_file goes to the caller
// unchanged. Failures about the contents get the path in front, which report_from_json does not
// know, as in "run.json: programs[0].name: missing".
SuiteReport read_run_file(const std::string& path)
{
    const std::string text = read_text_file(path);
    try {
        return report_from_json(text);
    } catch (const StepFailure& error) {
        throw StepFailure(path + ": " + error.what());
    }
}
