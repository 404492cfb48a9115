// Machine state snapshots (".stz"): a gzip stream of fixed little-endian fields.
#pragma once
