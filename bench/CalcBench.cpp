// The formula evaluator beside two general-purpose expression parsers, in two patterns: the
// whole pattern of its callers (create, write Formula and Variables, one Calc, free) and
// evaluation of an already parsed formula.
//
// Each benchmark pairs the evaluator with one reference on one formula. Every iteration is
// one round: a batch of the evaluator's calls and a batch of the reference's, their order
// alternating from round to round, each timed on the thread's CPU clock so that other load
// on the machine weighs little. The counters give the min, median and max of the rounds'
// time ratios (evaluator over reference) and each side's median time per call.
//
// Like for like: the same formulas with the same values. The evaluator works in degrees;
// fparser is asked to do so too, and muParser, which has no such mode, converts in the
// text. Before timing, all three results are compared, so a reference that computes
// something else stops the benchmark.
//
// Floor/MuParser puts in the evaluator's place only the extended-precision library calls
// that a formula with functions needs at each evaluation, on the same values: about the
// least that any evaluation with the same results can spend, against muParser's
// evaluation.
// Floor/FParser does the same for the whole pattern, where the parts made of literals
// are computed once per formula, against fparser's whole pattern.

#include "calc/CalcClass.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <fparser.hh>
#include <muParser.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 25;
constexpr double kBatchSeconds = 0.5e-3;

struct Formula
{
    std::string name;
    std::string text;         // as the evaluator reads it
    std::string fparserText;  // parsed with degrees on; empty: the evaluator's text
    std::string muParserText; // radians: degrees converted in the text; empty: the evaluator's text
    std::vector<std::string> names;
    std::vector<double> values;
    long double (*floor)(const long double *values) = nullptr; // the library calls alone
    long double (*patternFloor)(const long double *values) = nullptr; // empty: floor
};

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Alternating operators and operands until the formula has at least 200 tokens.
std::string GeneratedFormula()
{
    static const char *const operators[] = {"+", "*", "-", "/"};
    struct Operand
    {
        const char *text;
        int tokens;
    };
    static const Operand operands[] = {{"x", 1}, {"1.5", 1}, {"(y-0.25)", 5}, {"z", 1},
                                       {"2.75", 1}, {"(u*v)", 5}, {"w^2", 3}};
    std::string text = "x";
    int tokens = 1;
    for (int i = 0; tokens < 200; ++i) {
        const Operand &operand = operands[i % 7];
        text += operators[i % 4];
        text += operand.text;
        tokens += 1 + operand.tokens;
    }
    return text;
}

const std::vector<Formula> &Formulas()
{
    // fparser rewrites log(exp(y)) to y while parsing, so the formula with functions keeps
    // them apart to make every parser compute all four.
    static const std::vector<Formula> formulas = [] {
        std::vector<Formula> list = {
            {"HSection", "0.00785*(t1*(h-2*t2)+2*b*t2+0.858*r^2)", "", "", {"h", "b", "t1", "t2", "r"},
             {200, 100, 5.5, 8, 13}},
            {"CSection", "(h+2*(b+c))*t*7.85/1000", "", "", {"h", "b", "c", "t"}, {200, 70, 20, 2.5}},
            {"ZSection", "(h+2*(b+c))*t*7.85/1000*0.95", "", "", {"h", "b", "c", "t"}, {200, 70, 20, 2.5}},
            {"IBeam", "(2*b/1000*t+(h/1000-t/500)*tw)*7.85", "", "", {"h", "b", "tw", "t"}, {200, 100, 7, 11.4}},
            {"Functions", "sin(30)+cos(60)*sqrt(x)-ln(x)*exp(y)", "sin(30)+cos(60)*sqrt(x)-log(x)*exp(y)",
             "sin(30*_pi/180)+cos(60*_pi/180)*sqrt(x)-ln(x)*exp(y)", {"x", "y"}, {4, 1.5},
             [](const long double *v) {
                 static const long double sin30 = std::sin(30 * kPi / 180);
                 static const long double cos60 = std::cos(60 * kPi / 180);
                 return std::sqrt(v[0]) * cos60 + sin30 - std::log(v[0]) * std::exp(v[1]);
             },
             [](const long double *v) {
                 long double degrees[] = {30, 60};
                 benchmark::DoNotOptimize(degrees);
                 const long double sin30 = std::sin(degrees[0] * kPi / 180);
                 const long double cos60 = std::cos(degrees[1] * kPi / 180);
                 return std::sqrt(v[0]) * cos60 + sin30 - std::log(v[0]) * std::exp(v[1]);
             }},
            {"Sine", "sin(x)", "", "sin(x*_pi/180)", {"x"}, {30},
             [](const long double *v) { return std::sin(v[0] * kPi / 180); }},
            {"Cosine", "cos(x)", "", "cos(x*_pi/180)", {"x"}, {60},
             [](const long double *v) { return std::cos(v[0] * kPi / 180); }},
            {"Power", "x^1.5", "", "", {"x"}, {2.5},
             [](const long double *v) { return std::exp(1.5L * std::log(v[0])); }},
            {"Cube", "x^3", "", "", {"x"}, {2.5}},
            {"Generated200", GeneratedFormula(), "", "", {"x", "y", "z", "u", "v", "w"},
             {1.1, 1.2, 1.3, 1.4, 1.5, 1.6}},
        };
        for (Formula &f : list) {
            if (f.fparserText.empty())
                f.fparserText = f.text;
            if (f.muParserText.empty())
                f.muParserText = f.text;
        }
        return list;
    }();
    return formulas;
}

QStringList Names(const Formula &f)
{
    QStringList names;
    for (const std::string &name : f.names)
        names << QString::fromStdString(name);
    return names;
}

std::string FParserNames(const Formula &f)
{
    std::string names;
    for (const std::string &name : f.names)
        names += (names.empty() ? "" : ",") + name;
    return names;
}

std::vector<long double> ExtendedValues(const Formula &f)
{
    // The callers pass more values than names.
    std::vector<long double> values(f.values.begin(), f.values.end());
    values.resize(std::max<std::size_t>(values.size(), 6), 0);
    return values;
}

// One side of a pairing: prepared once, then called n times per batch.
struct Side
{
    std::function<void(long)> batch;
    std::function<double()> once; // one call's result, to compare the sides
};

Side CalcPattern(const Formula &f)
{
    const QString text = QString::fromStdString(f.text);
    const QStringList names = Names(f);
    const std::vector<long double> values = ExtendedValues(f);
    const auto run = [text, names, values] {
        TCalcClass calc;
        calc.SetFormula(text);
        calc.SetVariables(names);
        return calc.Calc(values);
    };
    return {[run](long n) {
                for (long i = 0; i < n; ++i)
                    benchmark::DoNotOptimize(run());
            },
            [run] { return static_cast<double>(run()); }};
}

Side CalcEval(const Formula &f)
{
    auto calc = std::make_shared<TCalcClass>();
    calc->SetFormula(QString::fromStdString(f.text));
    calc->SetVariables(Names(f));
    const std::vector<long double> values = ExtendedValues(f);
    return {[calc, values](long n) {
                for (long i = 0; i < n; ++i)
                    benchmark::DoNotOptimize(calc->Calc(values));
            },
            [calc, values] { return static_cast<double>(calc->Calc(values)); }};
}

Side LibraryFloor(const Formula &f, long double (*floor)(const long double *))
{
    const std::vector<long double> values = ExtendedValues(f);
    return {[values, floor](long n) {
                for (long i = 0; i < n; ++i) {
                    const long double *v = values.data();
                    benchmark::DoNotOptimize(v);
                    benchmark::DoNotOptimize(floor(v));
                }
            },
            [values, floor] { return static_cast<double>(floor(values.data())); }};
}

Side EvalFloor(const Formula &f)
{
    return LibraryFloor(f, f.floor);
}

Side PatternFloor(const Formula &f)
{
    return LibraryFloor(f, f.patternFloor ? f.patternFloor : f.floor);
}

Side FParserPattern(const Formula &f)
{
    const auto run = [&f, names = FParserNames(f)] {
        FunctionParser parser;
        if (parser.Parse(f.fparserText, names, true) >= 0)
            return std::nan("");
        return parser.Eval(f.values.data());
    };
    return {[run](long n) {
                for (long i = 0; i < n; ++i)
                    benchmark::DoNotOptimize(run());
            },
            run};
}

Side FParserEval(const Formula &f)
{
    auto parser = std::make_shared<FunctionParser>();
    const bool parsed = parser->Parse(f.fparserText, FParserNames(f), true) < 0;
    return {[parser, &f](long n) {
                for (long i = 0; i < n; ++i)
                    benchmark::DoNotOptimize(parser->Eval(f.values.data()));
            },
            [parser, parsed, &f] { return parsed ? parser->Eval(f.values.data()) : std::nan(""); }};
}

Side MuParserPattern(const Formula &f)
{
    auto values = std::make_shared<std::vector<double>>(f.values);
    const auto run = [values, &f] {
        mu::Parser parser;
        for (std::size_t i = 0; i < f.names.size(); ++i)
            parser.DefineVar(f.names[i], &(*values)[i]);
        parser.SetExpr(f.muParserText);
        return parser.Eval();
    };
    return {[run](long n) {
                for (long i = 0; i < n; ++i)
                    benchmark::DoNotOptimize(run());
            },
            run};
}

Side MuParserEval(const Formula &f)
{
    auto values = std::make_shared<std::vector<double>>(f.values);
    auto parser = std::make_shared<mu::Parser>();
    for (std::size_t i = 0; i < f.names.size(); ++i)
        parser->DefineVar(f.names[i], &(*values)[i]);
    parser->SetExpr(f.muParserText);
    parser->Eval();
    return {[parser, values](long n) {
                for (long i = 0; i < n; ++i)
                    benchmark::DoNotOptimize(parser->Eval());
            },
            [parser, values] { return parser->Eval(); }};
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double TimeBatch(const Side &side, long n)
{
    const double start = ThreadSeconds();
    side.batch(n);
    return ThreadSeconds() - start;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Pairing(benchmark::State &state, const Side &calc, const Side &reference)
{
    const double expected = reference.once();
    const double result = calc.once();
    if (!(std::fabs(result - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)))) {
        state.SkipWithError(("the reference computes " + std::to_string(expected) + ", the evaluator "
                             + std::to_string(result))
                                .c_str());
        return;
    }
    // A batch long enough that the clock's own cost does not count; the shortest of
    // three tries, so that one preempted try does not end the search early.
    long n = 1;
    while (std::min({TimeBatch(calc, n), TimeBatch(calc, n), TimeBatch(calc, n)}) < kBatchSeconds)
        n *= 2;
    std::vector<double> ratios, calcNs, referenceNs;
    bool calcFirst = true;
    for (auto _ : state) {
        double calcTime = 0;
        double referenceTime = 0;
        if (calcFirst) {
            calcTime = TimeBatch(calc, n);
            referenceTime = TimeBatch(reference, n);
        } else {
            referenceTime = TimeBatch(reference, n);
            calcTime = TimeBatch(calc, n);
        }
        calcFirst = !calcFirst;
        ratios.push_back(calcTime / referenceTime);
        calcNs.push_back(calcTime * 1e9 / static_cast<double>(n));
        referenceNs.push_back(referenceTime * 1e9 / static_cast<double>(n));
    }
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = Median(ratios);
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["calc_ns"] = Median(calcNs);
    state.counters["reference_ns"] = Median(referenceNs);
}

void Register()
{
    using Make = Side (*)(const Formula &);
    const struct
    {
        const char *name;
        Make calc;
        Make reference;
    } pairings[] = {
        {"Pattern/FParser", CalcPattern, FParserPattern},
        {"Pattern/MuParser", CalcPattern, MuParserPattern},
        {"Eval/MuParser", CalcEval, MuParserEval},
        {"Eval/FParser", CalcEval, FParserEval},
        {"Floor/MuParser", EvalFloor, MuParserEval},
        {"Floor/FParser", PatternFloor, FParserPattern},
    };
    for (const auto &pairing : pairings) {
        for (const Formula &f : Formulas()) {
            if ((pairing.calc == EvalFloor || pairing.calc == PatternFloor) && !f.floor)
                continue;
            benchmark::RegisterBenchmark((std::string(pairing.name) + "/" + f.name).c_str(),
                                         [&f, pairing](benchmark::State &state) {
                                             Pairing(state, pairing.calc(f), pairing.reference(f));
                                         })
                ->Iterations(kRounds)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
