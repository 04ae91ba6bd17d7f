#include "core/bloc/bloc_base.h"

BlocBase::BlocBase(QObject* parent)
    : QObject(parent) {}

BlocBase::~BlocBase() = default;
