#include "backupdata/passwords/ListaClaves.h"

#include "core/Texto.h"

#include <algorithm>

int ListaClaves::rowCount(const QModelIndex &padre) const
{
    return padre.isValid() ? 0 : int(mostradas.size());
}

QVariant ListaClaves::data(const QModelIndex &indice, int rol) const
{
    const ClaveGuardada *c = en(indice.row());
    if (!c || indice.parent().isValid())
        return {};
    switch (rol) {
    case RolDonde:
        return c->donde;
    case RolIcono:
        return c->icono();
    case RolDebajo:
        return c->usuario.isEmpty() ? c->comoSeLlama() : c->comoSeLlama() + QStringLiteral(" · ") + c->usuario;
    case RolClave:
        return vistas.contains(c->id) ? c->clave : enmascarada(c->clave);
    case RolVisible:
        return vistas.contains(c->id);
    case RolId:
        return c->id;
    default:
        return {};
    }
}

const ClaveGuardada *ListaClaves::en(int fila) const
{
    return fila >= 0 && fila < mostradas.size() ? &mostradas.at(fila) : nullptr;
}

void ListaClaves::ponerClaves(const QList<ClaveGuardada> &claves)
{
    todas = claves;
    recalcular();
}

void ListaClaves::ponerFiltro(const QString &filtro)
{
    if (filtro == tipo)
        return;
    tipo = filtro;
    recalcular();
}

void ListaClaves::ponerBusqueda(const QString &busqueda)
{
    if (busqueda == buscado)
        return;
    buscado = busqueda;
    recalcular();
}

void ListaClaves::recalcular()
{
    beginResetModel();
    mostradas.clear();
    for (const ClaveGuardada &c : std::as_const(todas)) {
        if (pasa(c, tipo, buscado))
            mostradas.append(c);
    }
    endResetModel();
    Q_EMIT cambiado();
}

void ListaClaves::alternar(const QUuid &id)
{
    if (!vistas.remove(id))
        vistas.insert(id);
    for (int i = 0; i < mostradas.size(); ++i) {
        if (mostradas.at(i).id == id)
            Q_EMIT dataChanged(index(i), index(i));
    }
    Q_EMIT cambiado();
}

void ListaClaves::verTodas()
{
    for (const ClaveGuardada &c : std::as_const(mostradas))
        vistas.insert(c.id);
    if (!mostradas.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(mostradas.size()) - 1));
    Q_EMIT cambiado();
}

void ListaClaves::ocultarTodas()
{
    vistas.clear();
    if (!mostradas.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(mostradas.size()) - 1));
    Q_EMIT cambiado();
}

int ListaClaves::cuantasWifi() const
{
    return int(std::count_if(todas.cbegin(), todas.cend(), [](const ClaveGuardada &c) { return c.esWifi(); }));
}

int ListaClaves::cuantasWeb() const
{
    return int(std::count_if(todas.cbegin(), todas.cend(), [](const ClaveGuardada &c) { return c.esWeb(); }));
}

int ListaClaves::cuantasApp() const
{
    return int(std::count_if(todas.cbegin(), todas.cend(), [](const ClaveGuardada &c) { return c.esApp(); }));
}

QString ListaClaves::enmascarada(const QString &clave)
{
    return QString(std::min(Texto::caracteres(clave), 12), QChar(0x2022));
}

bool ListaClaves::pasa(const ClaveGuardada &c, const QString &filtro, const QString &busqueda)
{
    const bool deEseTipo = filtro == QLatin1String("todo") || (filtro == QLatin1String("wifi") && c.esWifi())
                           || (filtro == QLatin1String("internet") && c.esWeb())
                           || (filtro == QLatin1String("app") && c.esApp());
    if (!deEseTipo)
        return false;
    return busqueda.isEmpty() || c.donde.contains(busqueda, Qt::CaseInsensitive)
           || c.usuario.contains(busqueda, Qt::CaseInsensitive);
}

QByteArray ListaClaves::textoCSV(const QList<ClaveGuardada> &claves)
{
    QString texto = QStringLiteral("Tipo;Dónde;Usuario;Contraseña\n");
    for (const ClaveGuardada &c : claves) {
        // Read back by password managers: every value exactly as it is.
        texto += Texto::campoCSV(c.comoSeLlama(), true) + QLatin1Char(';') + Texto::campoCSV(c.donde, true)
                 + QLatin1Char(';') + Texto::campoCSV(c.usuario, true) + QLatin1Char(';')
                 + Texto::campoCSV(c.clave, true) + QLatin1Char('\n');
    }
    return texto.toUtf8();
}
