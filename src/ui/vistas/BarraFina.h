#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <utility>

// A progress bar drawn as a thin capsule: the track, and the part done in the
// palette's highlight, made as pixels of their own (PintarAqui). The style's
// bar draws its outline with antialiased lines, one run of pixels for each,
// which Qt hands out in pieces to its shared pool and waits for: on a busy
// machine the window stood still until threads that had no processor got one.
// A range of nothing (0 to 0), Qt's sign for a bar that cannot say how far
// along it is, shows a short capsule running along the track.
class BarraFina : public QProgressBar
{
public:
    static constexpr int alto = 6;
    // Time for the running capsule to cross the track.
    static constexpr int periodoMs = 1500;

    explicit BarraFina(QWidget *padre = nullptr);

    // How many pixels of the width the part done covers.
    int anchoHecho() const;
    bool indeterminada() const { return minimum() == maximum(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    // Pixels of the width the running capsule covers at `ms` into its
    // crossing: from, to.
    std::pair<int, int> tramoEnMovimiento(qint64 ms) const;

    QElapsedTimer desde;
    // Set again at every paint of a running bar: a hidden bar, never
    // painted, stops asking.
    QTimer latido;
};
