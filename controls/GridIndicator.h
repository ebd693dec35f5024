#pragma once

#include <QHeaderView>
#include <functional>

namespace arenda {

// The narrow column at the left of a data grid that marks the current row with the dataset's
// state: a triangle while browsing, an I-beam while the row is edited, an asterisk while it is
// being inserted. Other rows show nothing. Every row has the same height, so the header never
// asks the model for row sizes.
class GridIndicator : public QHeaderView
{
    Q_OBJECT
public:
    enum class State
    {
        None,
        Browse,
        Edit,
        Insert
    };

    static constexpr int Width = 12;

    explicit GridIndicator(QWidget* parent = nullptr);

    // Tells which mark a row gets.
    void setStateProvider(std::function<State(int row)> provider) { m_provider = std::move(provider); }
    State stateAt(int row) const { return m_provider ? m_provider(row) : State::None; }

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    std::function<State(int row)> m_provider;
};

} // namespace arenda
