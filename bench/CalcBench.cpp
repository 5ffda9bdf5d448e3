// The formula evaluator beside two general-purpose expression parsers: the whole pattern
// of its callers (create, write Formula and Variables, one Calc, free) and evaluation
// of an already parsed formula.

#include "calc/CalcClass.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <fparser.hh>
#include <muParser.h>

#include <string>
#include <vector>

namespace {

struct Formula
{
    std::string name;
    std::string text;        // as the evaluator reads it
    std::string otherText;   // the same computation for the other two parsers
    std::vector<std::string> names;
    std::vector<double> values;
};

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
    static const std::vector<Formula> formulas = [] {
        std::vector<Formula> list = {
            {"HSection", "0.00785*(t1*(h-2*t2)+2*b*t2+0.858*r^2)", "", {"h", "b", "t1", "t2", "r"},
             {200, 100, 5.5, 8, 13}},
            {"CSection", "(h+2*(b+c))*t*7.85/1000", "", {"h", "b", "c", "t"}, {200, 70, 20, 2.5}},
            {"ZSection", "(h+2*(b+c))*t*7.85/1000*0.95", "", {"h", "b", "c", "t"}, {200, 70, 20, 2.5}},
            {"IBeam", "(2*b/1000*t+(h/1000-t/500)*tw)*7.85", "", {"h", "b", "tw", "t"}, {200, 100, 7, 11.4}},
            {"Functions", "sin(30)+cos(60)*sqrt(x)-ln(exp(y))", "sin(30)+cos(60)*sqrt(x)-log(exp(y))",
             {"x", "y"}, {4, 1.5}},
            {"Generated200", GeneratedFormula(), "", {"x", "y", "z", "u", "v", "w"},
             {1.1, 1.2, 1.3, 1.4, 1.5, 1.6}},
        };
        for (Formula &f : list) {
            if (f.otherText.empty())
                f.otherText = f.text;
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
    // The callers pass six values whatever the number of names.
    std::vector<long double> values(f.values.begin(), f.values.end());
    values.resize(std::max<std::size_t>(values.size(), 6), 0);
    return values;
}

void PatternCalc(benchmark::State &state, const Formula &f)
{
    const QString text = QString::fromStdString(f.text);
    const QStringList names = Names(f);
    const std::vector<long double> values = ExtendedValues(f);
    for (auto _ : state) {
        TCalcClass calc;
        calc.SetFormula(text);
        calc.SetVariables(names);
        benchmark::DoNotOptimize(calc.Calc(values));
    }
}

void PatternFParser(benchmark::State &state, const Formula &f)
{
    const std::string names = FParserNames(f);
    for (auto _ : state) {
        FunctionParser parser;
        if (parser.Parse(f.otherText, names, true) >= 0)
            state.SkipWithError("fparser did not parse");
        benchmark::DoNotOptimize(parser.Eval(f.values.data()));
    }
}

void PatternMuParser(benchmark::State &state, const Formula &f)
{
    std::vector<double> values = f.values;
    for (auto _ : state) {
        mu::Parser parser;
        for (std::size_t i = 0; i < f.names.size(); ++i)
            parser.DefineVar(f.names[i], &values[i]);
        parser.SetExpr(f.otherText);
        benchmark::DoNotOptimize(parser.Eval());
    }
}

void EvalCalc(benchmark::State &state, const Formula &f)
{
    TCalcClass calc;
    calc.SetFormula(QString::fromStdString(f.text));
    calc.SetVariables(Names(f));
    const std::vector<long double> values = ExtendedValues(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(calc.Calc(values));
}

void EvalFParser(benchmark::State &state, const Formula &f)
{
    FunctionParser parser;
    parser.Parse(f.otherText, FParserNames(f), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Eval(f.values.data()));
}

void EvalMuParser(benchmark::State &state, const Formula &f)
{
    std::vector<double> values = f.values;
    mu::Parser parser;
    for (std::size_t i = 0; i < f.names.size(); ++i)
        parser.DefineVar(f.names[i], &values[i]);
    parser.SetExpr(f.otherText);
    parser.Eval();
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Eval());
}

void Register()
{
    using Runner = void (*)(benchmark::State &, const Formula &);
    const struct
    {
        const char *name;
        Runner run;
    } runners[] = {
        {"Pattern/Calc", PatternCalc},   {"Pattern/FParser", PatternFParser},
        {"Pattern/MuParser", PatternMuParser}, {"Eval/Calc", EvalCalc},
        {"Eval/FParser", EvalFParser},   {"Eval/MuParser", EvalMuParser},
    };
    for (const Formula &f : Formulas()) {
        for (const auto &runner : runners) {
            benchmark::RegisterBenchmark((std::string(runner.name) + "/" + f.name).c_str(),
                                         [&f, run = runner.run](benchmark::State &state) { run(state, f); })
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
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
