#pragma once

#include "photos/ElementoGaleria.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Cerradura;
class Galeria;
class Modelo;
class ModeloRejilla;
class PresentadorHojas;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class RejillaFotos;
class SeleccionFotos;

// The camera-roll picker: the selected iPhone's roll as a grid of
// thumbnails, narrowed by a filter and a search, ordered, marked, and the
// marked items copied to the computer or deleted from the iPhone after the
// question and the owner's authentication. Shown as a sheet; `cerrar`
// closes it. The closing sentences of its runs arrive after it has closed,
// so they go to `avisar`, the window's one-line notice.
class VistaSeleccionFotos : public QWidget
{
    Q_OBJECT
public:
    VistaSeleccionFotos(Modelo &m, Cerradura &cerradura, std::function<void(const QString &)> avisar,
                        std::function<void()> cerrar, QWidget *padre = nullptr);
    ~VistaSeleccionFotos() override;

    // Reads the roll; called when the picker first shows.
    void leer();

    SeleccionFotos &seleccion() const { return *estado; }
    Galeria &galeria() const { return *miniaturas; }
    RejillaFotos &rejilla() const { return *grid; }
    ModeloRejilla &modeloRejilla() const { return *modelo; }

    bool confirmandoBorrar() const { return confirmando; }
    const std::optional<QString> &mensaje() const { return aviso; }
    const std::optional<ElementoGaleria> &mirando() const { return grande; }
    void ponerConfirmandoBorrar(bool v);
    void ponerMensaje(std::optional<QString> texto);
    void ponerMirando(std::optional<ElementoGaleria> elemento);

    // The buttons' actions, for whoever drives the picker from outside.
    void copiarMarcadas();
    QCoro::Task<> borrarMarcadas();

    PresentadorHojas &hojas() const { return *presentador; }

    static constexpr int kAnchoMinimo = 900;
    static constexpr int kAltoMinimo = 640;
    static constexpr int kAnchoIdeal = 1060;
    static constexpr int kAltoIdeal = 740;
    // How long the header waits for more thumbnails before it shows their count.
    static constexpr int kPausaCabeceraMs = 40;

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    QWidget *construirCabecera();
    QWidget *construirBarra();
    QWidget *construirContenido();
    QWidget *construirPie();
    void prepararHojas();
    void repasar();
    void repasarCabecera();
    void alListar(const QList<FotoDelCarrete> &fotos, const QString &udid, const QString &carpetaFotos);
    std::function<void(const QString &)> destinoDelResumen();
    // Starts at once, or after the listing's run when that is still ending;
    // false, with the picker's notice saying why, while another run goes.
    bool empezarCuandoSePueda(std::function<void()> empezar);

    Modelo &m;
    Cerradura &cerradura;
    std::function<void(const QString &)> avisar;
    std::function<void()> cerrar;

    SeleccionFotos *estado;
    Galeria *miniaturas;
    ModeloRejilla *modelo;
    PresentadorHojas *presentador;

    bool leido = false;
    quint64 corridaListado = 0;
    bool confirmando = false;
    std::optional<QString> aviso;
    std::optional<ElementoGaleria> grande;

    QLabel *resumen = nullptr;
    QComboBox *filtro = nullptr;
    QComboBox *orden = nullptr;
    QLineEdit *buscar = nullptr;
    QSlider *deslizador = nullptr;
    QStackedWidget *contenido = nullptr;
    QWidget *cargandoVista = nullptr;
    QWidget *vacioVista = nullptr;
    RejillaFotos *grid = nullptr;
    QLabel *pieTexto = nullptr;
    QLabel *pieSinCopiar = nullptr;
    QPushButton *copiar = nullptr;
    QPushButton *borrar = nullptr;
};
