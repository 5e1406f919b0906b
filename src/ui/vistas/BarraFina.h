#pragma once

#include <QProgressBar>

// A progress bar drawn as a thin capsule: the track, and the part done in the
// accent colour, made as pixels of their own (PintarAqui). The style's bar
// draws its outline with antialiased lines, one run of pixels for each, which
// Qt hands out in pieces to its shared pool and waits for: on a busy machine
// the window stood still until threads that had no processor got one.
class BarraFina : public QProgressBar
{
public:
    static constexpr int alto = 6;

    explicit BarraFina(QWidget *padre = nullptr);

    // How many pixels of the width the part done covers.
    int anchoHecho() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
};
