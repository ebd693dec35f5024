#pragma once

// Included by every header of an engine (dataset/sqlite, dataset/postgres): those are for the
// dataset layer itself and for the engines' own tests, which are built with
// ARENDA_DATASET_ENGINES. Everything above the layer works through SqlConnection and picks an
// engine with DatabaseConnection.
#ifndef ARENDA_DATASET_ENGINES
#error "an engine's header outside the dataset layer: use SqlConnection and DatabaseConnection"
#endif
