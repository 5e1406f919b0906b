/*
 * Asks the person for a folder, for files or for a path to save to, through Qt's own file panel,
 * and hands the answer to a callback instead of waiting for it. Each request goes the same way:
 * `preparar` builds the panel, the request sets its mode and filters, and `responder` connects the
 * answer, opens the panel and puts the question inside it. A proxy model between the panel and the
 * file system supplies the Spanish texts. Callers reach all this through `Elegidor::actual`, which
 * prefers an implementation installed with `poner` over the built-in one.
 */
#include "platform/vistas/Elegidor.h"

#include "core/Formato.h"
#include "platform/Entorno.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPointer>

namespace {

// Qt's file model names its columns, the kind of each entry and its date in
// English whatever translation is loaded (its Spanish catalogue lacks them,
// and dates follow the session's locale): the panel shows them in Spanish.
class ColumnasEnEspanol : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Sections 0 to 3 get their names here; the other roles, vertical headers and further columns
    // keep what the base model gives.
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override
    {
        static const QStringList nombres{QStringLiteral("Nombre"), QStringLiteral("Tamaño"), QStringLiteral("Tipo"),
                                         QStringLiteral("Fecha de modificación")};
        if (orientacion == Qt::Horizontal && rol == Qt::DisplayRole && seccion >= 0 && seccion < nombres.size())
            return nombres.at(seccion);
        return QIdentityProxyModel::headerData(seccion, orientacion, rol);
    }

    // Only the displayed text of columns 1 to 3 is replaced. The name column and roles such as the
    // icon pass through untouched, as does everything when the source is not a QFileSystemModel.
    QVariant data(const QModelIndex &indice, int rol) const override
    {
        const auto *ficheros = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (rol != Qt::DisplayRole || indice.column() == 0 || !ficheros)
            return QIdentityProxyModel::data(indice, rol);
        // The index belongs to this proxy, so it has to be mapped before the file model can read
        // it.
        const QFileInfo info = ficheros->fileInfo(mapToSource(indice));
        switch (indice.column()) {
        case 1:
            return info.isDir() ? QString() : Formato::tamanoDeAlgo(info.size());
        case 2:
            if (info.isDir())
                return QStringLiteral("Carpeta");
            // suffix() is what follows the last dot: "copia.tar.gz" gives "Archivo GZ", and
            // "LEEME" gives plain "Archivo".
            return info.suffix().isEmpty() ? QStringLiteral("Archivo") : QStringLiteral("Archivo ") + info.suffix().toUpper();
        case 3:
            return info.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        default:
            return QIdentityProxyModel::data(indice, rol);
        }
    }
};

// A window-modal QFileDialog that destroys itself when answered.
class ElegidorDelSistema : public Elegidor
{
public:
    void carpeta(QWidget *padre, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
        // `responder` reports a cancelled panel as an empty list, which becomes nullopt here.
        responder(d, [respuesta = std::move(respuesta)](const QStringList &elegidos) {
            if (elegidos.isEmpty())
                respuesta(std::nullopt);
            else
                respuesta(elegidos.first());
        });
    }

    void ficheros(QWidget *padre, const Pregunta &pregunta, std::function<void(QStringList)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setFileMode(QFileDialog::ExistingFiles);
        if (!pregunta.filtros.isEmpty())
            d->setNameFilters(pregunta.filtros);
        // The list goes on as it is, so for the caller an empty one means cancelled.
        responder(d, std::move(respuesta));
    }

    void guardar(QWidget *padre, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setLabelText(QFileDialog::Accept, pregunta.boton);
        if (!pregunta.filtros.isEmpty())
            d->setNameFilters(pregunta.filtros);
        if (!pregunta.nombre.isEmpty())
            d->selectFile(pregunta.nombre);
        responder(d, [respuesta = std::move(respuesta)](const QStringList &elegidos) {
            if (elegidos.isEmpty())
                respuesta(std::nullopt);
            else
                respuesta(elegidos.first());
        });
    }

private:
    // Left to itself the panel opens in the working folder of whatever started
    // the application, which means nothing to the person.
    static QString carpetaDeInicio(const QString &inicio)
    {
        // A path that no longer exists, or that names a file, falls back to the home folder too.
        if (!inicio.isEmpty() && QFileInfo(inicio).isDir())
            return inicio;
        return Entorno::home();
    }

    static QFileDialog *preparar(QWidget *padre, const Pregunta &pregunta)
    {
        // The message travels as the window title: `responder` reads it back from there to place
        // the question.
        auto *d = new QFileDialog(padre, pregunta.mensaje, carpetaDeInicio(pregunta.inicio));
        // Qt's own panel, so that the question can stand inside it: many
        // desktops show no title on a dialog that hangs on its window.
        d->setOption(QFileDialog::DontUseNativeDialog, true);
        // Set after the option above, because a proxy model has no effect on a native dialog. The
        // dialog is its parent and frees it.
        d->setProxyModel(new ColumnasEnEspanol(d));
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setLabelText(QFileDialog::Accept, pregunta.boton);
        d->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
        d->setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);
        // The dialog frees itself once closed, so callers must not keep the pointer past the
        // answer.
        d->setAttribute(Qt::WA_DeleteOnClose);
        return d;
    }

    // The question on the panel's first row, above what was there.
    static void ponerPregunta(QFileDialog *d, const QString &mensaje)
    {
        auto *rejilla = qobject_cast<QGridLayout *>(d->layout());
        if (!rejilla || mensaje.isEmpty())
            return;
        struct Sitio
        {
            QLayoutItem *item;
            int fila, columna, filas, columnas;
        };
        // Every position is noted before any item is taken out, since the grid forgets an item's
        // place once it leaves.
        QList<Sitio> sitios;
        for (int i = 0; i < rejilla->count(); ++i) {
            Sitio s{rejilla->itemAt(i), 0, 0, 0, 0};
            rejilla->getItemPosition(i, &s.fila, &s.columna, &s.filas, &s.columnas);
            sitios.append(s);
        }
        QList<int> estiramientos;
        for (int f = 0; f < rejilla->rowCount(); ++f)
            estiramientos.append(rejilla->rowStretch(f));
        // takeAt removes the item without deleting it, and addItem below gives it back to the
        // grid. The rest shift down, so index 0 is taken until none remain.
        while (rejilla->count() > 0)
            rejilla->takeAt(0);
        for (const Sitio &s : std::as_const(sitios))
            rejilla->addItem(s.item, s.fila + 1, s.columna, s.filas, s.columnas);
        rejilla->setRowStretch(0, 0);
        // Stretches follow their rows: 0, 1, 0 on rows 0 to 2 become 0, 0, 1, 0 on rows 0 to 3.
        for (int f = 0; f < estiramientos.size(); ++f)
            rejilla->setRowStretch(f + 1, estiramientos.at(f));
        auto *texto = new QLabel(mensaje);
        texto->setObjectName(QStringLiteral("pregunta"));
        // Plain text keeps a message containing "<" or "&" from being read as markup.
        texto->setTextFormat(Qt::PlainText);
        texto->setWordWrap(true);
        QFont fuerte = texto->font();
        fuerte.setBold(true);
        texto->setFont(fuerte);
        rejilla->addWidget(texto, 0, 0, 1, qMax(1, rejilla->columnCount()));
        texto->show();
    }

    // `alTerminar` hears the chosen paths once, an empty list when the dialog
    // was cancelled or closed in any other way.
    static void responder(QFileDialog *d, std::function<void(QStringList)> alTerminar)
    {
        // Both handlers below share this one function. Whichever runs first swaps it for null
        // before calling it, so the destruction that follows a normal close finds nothing left to
        // call.
        auto pendiente = std::make_shared<std::function<void(QStringList)>>(std::move(alTerminar));
        QObject::connect(d, &QFileDialog::finished, d, [d, pendiente](int resultado) {
            auto f = std::exchange(*pendiente, nullptr);
            if (f)
                f(resultado == QDialog::Accepted ? d->selectedFiles() : QStringList{});
        });
        // Covers a panel destroyed without finishing, for example along with its parent. It
        // captures only `pendiente`, because `d` can no longer be used as a dialog by then.
        QObject::connect(d, &QObject::destroyed, [pendiente] {
            if (auto f = std::exchange(*pendiente, nullptr))
                f({});
        });
        d->open();
        // The panel builds its widgets as it opens.
        ponerPregunta(d, d->windowTitle());
    }
};

// Holds null until `poner` is called.
std::shared_ptr<Elegidor> &instalado()
{
    static std::shared_ptr<Elegidor> e;
    return e;
}

} // namespace

Elegidor &Elegidor::actual()
{
    static ElegidorDelSistema delSistema;
    auto &e = instalado();
    return e ? *e : delSistema;
}

// Passing null brings the built-in one back. The previous object is freed if nobody else holds it,
// so a reference from `actual` must not be kept across this call.
void Elegidor::poner(std::shared_ptr<Elegidor> otro)
{
    instalado() = std::move(otro);
}
