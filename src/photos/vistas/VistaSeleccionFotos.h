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
class QDialog;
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

    // Reads the roll; called when the picker first shows, and by "Probar
    // otra vez" after a listing that failed.
    void leer();
    // Why the last listing gave no roll; none while it reads or after a roll came.
    const std::optional<QString> &falloListado() const { return fallo; }
    // The title of the run the listing waits for; none once it has started.
    const std::optional<QString> &esperandoA() const { return esperando; }
    static QString textoEsperando(const QString &titulo);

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

    // The iPhone the roll shown was read from; copies and deletions act on
    // that one only.
    const QString &udidLeido() const { return udidDelCarrete; }
    // The deletion's question, naming that iPhone.
    static QString tituloBorrar(const QString &nombre);
    // Files left out of a copy because their names cannot be files here.
    static QString textoNoSeCopian(qint64 cuantos);

    // The picker as a sheet over `padre`, closed by its own "Cerrar".
    // Without a lock given the sheet makes one of its own.
    static QDialog *comoHoja(QWidget *padre, Modelo &m, Cerradura *cerradura,
                             std::function<void(const QString &)> avisar);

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
    // The footer's buttons and notice, as the model's selection stands.
    void repasarIPhone();
    void alListar(const QList<FotoDelCarrete> &fotos, const QString &udid, const QString &carpetaFotos);
    std::function<void(const QString &)> destinoDelResumen();
    // Starts at once, or after the listing's run when that is still ending;
    // false, with the picker's notice saying why, while another run goes.
    bool empezarCuandoSePueda(std::function<void()> empezar);
    // True, with the picker's notice saying why, when the roll shown is not
    // the selected iPhone's any more.
    bool avisarSiOtroIPhone();
    void empezarListado();
    void ponerFallo(const QStringList &registro);
    // Calls `luego` once, when the run `corrida` closes.
    void cuandoCierre(quint64 corrida, std::function<void(bool bien)> luego);

    Modelo &m;
    Cerradura &cerradura;
    std::function<void(const QString &)> avisar;
    std::function<void()> cerrar;

    SeleccionFotos *estado;
    Galeria *miniaturas;
    ModeloRejilla *modelo;
    PresentadorHojas *presentador;

    bool leido = false;
    QString udidDelCarrete;
    QString nombreDelCarrete;
    quint64 corridaListado = 0;
    quint64 intentoListado = 0;
    std::optional<QString> fallo;
    std::optional<QString> esperando;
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
    QWidget *falloVista = nullptr;
    QLabel *cargandoTexto = nullptr;
    QLabel *falloTexto = nullptr;
    RejillaFotos *grid = nullptr;
    QLabel *pieTexto = nullptr;
    QLabel *pieSinCopiar = nullptr;
    QLabel *pieSinIPhone = nullptr;
    QPushButton *copiar = nullptr;
    QPushButton *borrar = nullptr;
};
