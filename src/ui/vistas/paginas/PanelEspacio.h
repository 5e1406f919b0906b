#pragma once

#include "core/PlanLiberar.h"
#include "ui/Hoja.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class Cerradura;
class Modelo;
class PresentadorHojas;
class TiraAviso;

// The space page: freeing space on the iPhone by deleting what is already on
// this computer, what takes up its storage, and repeated photos in the photo folder,
// under a warning when the iPhone is running out of room.
class PanelEspacio : public QWidget
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;

    // `avisar` raises the window's one-line notice; `hojas` are the window's
    // sheets that have a view (the breakdown needs the report sheet).
    PanelEspacio(Modelo &m, Cerradura &cerradura, Avisar avisar, QSet<Hoja> hojas, QWidget *padre = nullptr);
    ~PanelEspacio() override;

    // Below this many free bytes (5 × 10⁹) the warning shows.
    static constexpr qint64 kPocoEspacio = 5'000'000'000;
    // The warning's text, or none when the free space calls for none.
    static std::optional<QString> avisoEspacio(std::optional<qint64> libres);
    static QString mensajeLiberar(const PlanLiberar &plan);
    static QString textoRepetidas(qint64 cuantas, qint64 bytes);

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void alCambiarElModelo();

    Modelo &m;
    Avisar avisar;
    PresentadorHojas *presentador = nullptr;
    TiraAviso *tira = nullptr;
};
