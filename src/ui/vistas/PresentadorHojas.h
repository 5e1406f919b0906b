#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

// Shows window-modal dialogs that hang on some state: each one shows
// while its state asks for it, and closing it in any way puts that state back.
// A dialog asked for while another is open opens over it; when a dialog goes,
// those over it go too and come back over what is left. Everything runs on
// the GUI thread, and `repasar` must be called after any change of the state.
class PresentadorHojas : public QObject
{
    Q_OBJECT
public:
    struct Hoja
    {
        // True while the dialog is to be shown.
        std::function<bool()> mostrar;
        // Puts the state back so that the dialog is no longer asked for.
        std::function<void()> reiniciar;
        // For a dialog that shows one item: another item while it is open
        // is another dialog. Empty for a plain flag.
        std::function<QString()> identidad;
        // The dialog, not yet shown, as a child of `padre`. None when there is
        // nothing to show: the state is put back.
        std::function<QDialog *(QWidget *padre)> construir;
    };

    explicit PresentadorHojas(QWidget *ventana);
    ~PresentadorHojas() override;

    // Adds a dialog; the number it returns names it to `abierta`.
    int anadir(Hoja hoja);

    // Reads every state again: closes what is no longer asked for, opens what is.
    void repasar();

    // Closes every open dialog and opens none until `reanudar`; the states are
    // left as they are, so that the same dialogs come back then.
    void cerrarTodo();
    void reanudar();
    bool suspendido() const { return enPausa; }

    QDialog *abierta(int numero) const;
    // The open dialogs, the one on top last.
    QList<QDialog *> abiertas() const;

    // Room left around a sheet inside the window it hangs on.
    static constexpr int margen = 20;
    // The size of `hoja` over a window of size `ventana`: never larger than the
    // window less the margin on each side (unless the sheet's own minimum asks
    // for more); a sheet whose content expands, such as one whose body is a list,
    // takes all that room, any other its preferred size within it.
    static QSize tamanoPara(const QDialog &hoja, QSize ventana);
    // Sizes `hoja` for the window of `sobre` and centres it over the window it
    // hangs on, now and again whenever either window changes size or place, so
    // that a sheet over a sheet follows the one below. Never larger than the
    // application's window under them all.
    static void medir(QDialog &hoja, QWidget &sobre);

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    struct Registro
    {
        Hoja hoja;
        // The open dialog; the plain pointer still names it while it is
        // being destroyed, when the guarded one is already empty.
        QPointer<QDialog> dialogo;
        QDialog *crudo = nullptr;
        QString identidadAbierta;
    };

    void pasada();
    void abrir(int numero);
    // Closes the dialog without touching its state, with those over it first.
    void cerrarCallado(int numero);
    void alTerminar(int numero, QDialog *dialogo);
    void alDesaparecer(int numero, QDialog *dialogo);

    QWidget *ventana;
    std::vector<Registro> registros;
    QList<int> pila;              // open dialogs in the order they opened
    bool enPausa = false;
    bool repasando = false;
    bool otraVez = false;
};
