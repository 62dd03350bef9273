#pragma once
// Syntax colours of the script view: the tokens of the whole text come ready from the editing
// model, and only the lines whose tokens changed since they were painted are painted again.
#include <QPalette>
#include <QSyntaxHighlighter>
#include <vector>

#include "kit/Editor/SyntaxToken.h"

namespace qm::app {

class ScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ScriptHighlighter(QTextDocument* document);

    // Replaces the tokens; returns how many lines were painted again.
    int setTokens(std::vector<kit::SyntaxToken> tokens);
    void setPalette(const QPalette& palette);
    const std::vector<kit::SyntaxToken>& tokens() const { return tokens_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    size_t signature(int blockStart, int blockLength) const;
    // The same from the first token that does not end before the block.
    size_t signatureFrom(std::vector<kit::SyntaxToken>::const_iterator first, int blockStart, int blockLength) const;
    std::vector<kit::SyntaxToken> tokens_;
    uint64_t generation_ = 0;  // counts the token lists handed over
    QPalette palette_;
};

}  // namespace qm::app
