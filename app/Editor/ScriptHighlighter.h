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
    std::vector<kit::SyntaxToken> tokens_;
    QPalette palette_;
};

}  // namespace qm::app
