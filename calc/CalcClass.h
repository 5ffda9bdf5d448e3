#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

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
// program that Calc runs, the parts made of literals alone already computed. Parse
// errors are recorded, never raised; Calc raises ECalcError for arithmetic faults and
// when the formula left no program.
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
    bool FoldLiterals(int kind);
    void CommuteLiteral(qsizetype leftStart, qsizetype leftEnd);
    template <bool Checking>
    [[gnu::always_inline]] static inline long double EvalNode(int kind, long double x);
    template <bool Checking>
    [[gnu::always_inline]] inline long double Run(std::span<const long double> values, long double *stack) const;
    [[gnu::noinline, gnu::cold]] long double RunChecked(std::span<const long double> values, long double *stack) const;
    [[gnu::noinline]] long double CalcDeep(std::span<const long double> values) const;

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
    static std::uint32_t NameHash(QStringView name);
    int FindName(QStringView folded) const;
    int FirstName(QStringView folded, int count) const; // among the first count names, or -1
    // Enters m_foldedNames[position] unless the name is there already; true when entered.
    bool EnterName(int position);
    void InsertSlot(std::uint32_t hash, int position);
    QStringView Folded(const QString &name);

    // Small formulas and name lists fit in place, so that the usual pattern (create,
    // write Formula and Variables, one Calc, free) allocates nothing of its own.
    QVarLengthArray<QStringView, 8> m_foldedNames; // one per name, in order
    std::vector<QString> m_foldedStore; // the names that folding changes
    std::vector<NameSlot> m_nameSlots; // empty, or a power of two long and at most half full
    std::size_t m_nameCount = 0;       // distinct names
    // Steps that read a name not among the variables, by that name in FFormula.
    std::unordered_map<QStringView, std::vector<std::size_t>, ViewHash> m_unbound;
    bool m_unboundCollected = false;
    QVarLengthArray<Step, 32> m_program; // empty when the formula did not parse
    QVarLengthArray<long double, 16> m_literals; // kept apart: extended values are slow to move
    int m_stackDepth = 0;        // values the program holds at this point of the parse
    int m_maxStackDepth = 0;
};
