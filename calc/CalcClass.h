#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <stdexcept>
#include <vector>

// Raised by TCalcClass::Calc: an arithmetic fault, or a formula that left no program.
class ECalcError : public std::runtime_error
{
public:
    enum class Kind { Formula, DivisionByZero, InvalidOperation, Overflow };

    ECalcError(Kind kind, const QString &text);

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

// Computes an arithmetic formula with named variables in extended precision.
// Trigonometry works in degrees. The parser compiles the formula straight into a postfix
// program that Calc runs. Parse errors are recorded, never raised; Calc raises
// ECalcError for arithmetic faults and when the formula left no program.
class TCalcClass
{
public:
    TCalcClass();
    TCalcClass(const TCalcClass &) = delete;
    TCalcClass &operator=(const TCalcClass &) = delete;

    const QString &Formula() const { return FFormula; }
    void SetFormula(const QString &value);
    const QStringList &Variables() const { return FVariables; }
    void SetVariables(const QStringList &value);
    // Appends one name, as SetVariables with the longer list would, in time independent
    // of the names before it; a sheet gathers its names one by one this way.
    void AddVariable(const QString &name);

    // values[i] belongs to Variables()[i]; names without a value read as 0.
    long double Calc(std::span<const long double> values) const;

    bool Error() const { return FError; }
    const QString &ErrorText() const { return FErrorText; }
    bool HasTree() const { return !m_program.empty(); }

private:
    // One instruction of the program. A binary operation whose right operand is a
    // literal or a variable carries that operand itself.
    struct Step
    {
        std::uint8_t op;
        std::int32_t index;      // literal, variable position, function kind or integral exponent
        std::int32_t nameStart;  // a variable's name in FFormula, to bind it to new names
        std::int32_t nameLength; // 0 when the step reads no variable
    };

    struct Token
    {
        int kind = 0;
        int start = 0; // index of the token's first character in FFormula
        int length = 0;
    };

    void Parse();
    void ParseExpression();
    void ParseTerm();
    void ParseFactor();
    void ParsePrimary();
    void ParseExponent();
    void ParseOperand();
    void NextToken();
    int ScanNumber(int start);
    void FormulaError(const QString &text);
    int VariableIndex(int start, int length) const;
    void CollectUnbound();
    void Emit(std::uint8_t op, int index, int nameStart = 0, int nameLength = 0);
    void EmitOperation(int kind);
    void CommuteLiteral(std::size_t leftStart, std::size_t leftEnd);
    static long double EvalNode(int kind, long double x);
    template <bool Checking>
    long double Run(std::span<const long double> values, long double *stack) const;

    bool FError = false;
    int FDepth = 0;
    int FPrevToken = 0;
    int FToken = 0;
    int FPos = 1;
    QString FFormula;
    QStringList FVariables;
    QString FErrorText;

    Token m_token;     // the current token
    int m_nesting = 0; // parser recursion level, bounded against hostile input
    // One slot of the open-addressing table of names: a folded name's hash and its first
    // position, or -1 when free. Flat, so that large sheets stay in the cache.
    struct NameSlot
    {
        std::uint32_t hash = 0;
        std::int32_t position = -1;
    };
    struct ViewHash
    {
        std::size_t operator()(QStringView view) const noexcept;
    };
    int FindName(QStringView folded, std::uint32_t hash) const;
    // Enters m_foldedNames[position] unless the name is there already; true when entered.
    bool EnterName(int position);

    std::vector<QString> m_foldedNames;
    std::vector<NameSlot> m_nameSlots; // a power of two long, at most half full
    std::size_t m_nameCount = 0;
    // Steps that read a name not among the variables, by that name in FFormula.
    std::unordered_map<QStringView, std::vector<std::size_t>, ViewHash> m_unbound;
    std::vector<Step> m_program; // empty when the formula did not parse
    std::vector<long double> m_literals; // kept apart: extended values are slow to move
    int m_stackDepth = 0;        // values the program holds at this point of the parse
    int m_maxStackDepth = 0;
};
