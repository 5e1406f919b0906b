#pragma once

#include "core/PlanLiberar.h"
#include "photos/ParteGuardada.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class BotonGrande;
class Cerradura;
class Modelo;
class ModeloPartes;
class PresentadorHojas;
class QDialog;
class QLabel;
class QListView;
class QPushButton;
class TiraAviso;

// The clean-up section: above, what the application keeps on the computer for
// the iPhone, part by part with its size, to mark and delete; below, "Vaciar
// el iPhone": recovering the camera roll from a backup, freeing space, the
// picker to choose what to delete, and erasing the whole photo library, which
// stays locked until that iPhone has a complete backup. Works with no iPhone
// and no backup; each action copes with their absence. Closing sentences of
// the runs it starts go to `avisar`, the window's notice.
class PanelLimpieza : public QWidget
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;

    // `cerradura` is the window's lock: use is marked on it after each
    // confirmed deletion, and the picker is given it.
    PanelLimpieza(Modelo &m, Cerradura &cerradura, Avisar avisar, QWidget *padre = nullptr);
    ~PanelLimpieza() override;

    // --- Page state -----------------------------------------------------------
    const QList<ParteGuardada> &partes() const;
    const QSet<QString> &marcadas() const;
    bool mirando() const { return buscando; }
    // Why the last inventory could not be taken; none after one came.
    const std::optional<QString> &motivo() const { return fallo; }
    bool confirmandoOrdenador() const { return preguntaOrdenador; }
    bool confirmandoTodo() const { return preguntaTodo; }
    bool eligiendo() const { return eligiendoFotos; }
    qint64 totalMarcado() const;
    PresentadorHojas &hojas() const { return *presentador; }
    ModeloPartes &modeloPartes() const { return *inventario; }
    QListView &listaPartes() const { return *vista; }
    // How many parts the list shows before it scrolls.
    static constexpr int kFilasALaVista = 6;

    // --- What the buttons do, for whoever drives the page ---------------------
    // Takes a new inventory of the device folder.
    void mirar();
    void marcar(const QString &ruta, bool marcada);
    void marcarTodasONinguna();
    void pedirBorrarDelOrdenador();
    void recuperarFotos();
    void liberarEspacio();
    void ponerEligiendo(bool eligiendo);
    void pedirBorrarTodo();
    // The dialogs' acting buttons: they run up to the owner's prompt and carry on by themselves.
    void borrarMarcadas();
    void borrarTodo();

    // --- Texts ---------------------------------------------------------------
    // Days since the selected iPhone's own complete backup: none, and the
    // erase stays locked, without an iPhone or without its Manifest.db.
    static std::optional<int> diasDeSuCopia(const Modelo &m);
    static QString mensajeBorrarDelOrdenador(qint64 carpetas, qint64 bytes);
    static QString mensajeBorrarTodo(std::optional<int> diasCopia);
    static QString mensajeLiberar(const PlanLiberar &plan);
    static QString textoBloqueado();
    // The same while the backup is not known, with why.
    static QString textoBloqueadoSinSaber(const QString &porQue);
    static QString tituloBorrarTodo(const QString &nombre);
    // Said when marked parts had gone before the owner's yes.
    static QString textoYaNoEstan(qint64 cuantas);
    // The delete button's title: with the size marked, none while nothing is.
    static QString textoBorrarMarcado(std::optional<qint64> bytes);

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    QWidget *bloqueOrdenador();
    QWidget *bloqueIPhone();
    void ponerPartes(const QList<ParteGuardada> &nuevas);
    void repintar();
    void repintarMarcas();
    void alCambiarElModelo();
    void verCarpeta(const QString &ruta);
    // Each says why and gives true when the action must stop: the task is
    // busy, or the erase is locked for want of this iPhone's backup.
    bool avisarSiOcupada();
    bool avisarSiBloqueado();
    // True, said, when `udid` is no longer the selected iPhone.
    bool avisarSiOtroIPhone(const QString &udid, const QString &nombre);
    QCoro::Task<> borrarMarcadasSiConfirma(QList<ParteGuardada> elegidas, QString base);
    // After the owner's yes, with the marked parts that are still where they were.
    void seguirBorrando(const QList<ParteGuardada> &elegidas, const QList<ParteGuardada> &siguen, const QString &carpeta);
    QCoro::Task<> borrarTodoSiConfirma(QString udid, QString nombre);

    Modelo &m;
    Cerradura &cerradura;
    Avisar avisar;
    PresentadorHojas *presentador = nullptr;

    ModeloPartes *inventario;
    bool buscando = false;
    std::optional<QString> fallo;
    bool preguntaOrdenador = false;
    bool preguntaTodo = false;
    bool eligiendoFotos = false;
    // The device folder the shown inventory was taken of; a new selection
    // means another folder and a new inventory.
    QString base;
    quint64 ultimaMirada = 0;
    // The iPhone the erase question was asked about.
    QString udidTodo;
    QString nombreTodo;

    QLabel *total = nullptr;
    QPushButton *actualizar = nullptr;
    QLabel *vacio = nullptr;
    QListView *vista = nullptr;
    QWidget *pie = nullptr;
    QPushButton *todasONinguna = nullptr;
    QPushButton *borrarMarcado = nullptr;
    TiraAviso *sinCopia = nullptr;
    BotonGrande *borrarTodas = nullptr;
};
