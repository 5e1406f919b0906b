#pragma once

#include <QStringList>
#include <QWidget>

class ChipPermiso;

// The plain chips of a list of permission labels, wrapped into lines.
class FlujoChips : public QWidget
{
    Q_OBJECT
public:
    explicit FlujoChips(const QStringList &permisos, QWidget *padre = nullptr);

    QList<ChipPermiso *> chips() const;
};
