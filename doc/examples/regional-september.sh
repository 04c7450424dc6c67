#!/bin/sh
# regional-september.sh --
#
#	A worked example of nivora without a display: the September extent
#	and area of every Arctic region of the published region mask (data
#	set 0780 v1.0, the file ..._SeaIceRegions_PS-N25km_v1.0.nc) for
#	1979-2024 as one CSV table, and the map of the September trend of
#	the concentration over the years held (percentage points per
#	decade; cells with fewer than 20 complete years carry the flag
#	250) as GeoTIFF and NetCDF.  The --export map of a trend takes the
#	calendar months of the period (here September) and fits every
#	year the data holds.
#
#	Usage: sh regional-september.sh DATA MASK OUT
#
#	DATA is a folder of monthly files (the CDR's, say), MASK the region
#	mask file, OUT the folder the files go to.  Progress goes to
#	standard error; the exit status is non-zero when a file could not
#	be written.
#
#	The table holds every month of 1979-09 to 2024-09; the September
#	rows are kept here with awk (the comment lines and the header
#	stay).  Its columns: year, month, product, then per region its
#	extent and area in km^2, each with its flag (complete or
#	incomplete), and last the cells where the mask and the product
#	disagree on land and ocean.  The trend map is written as
#	map-trend-09.tif and map-trend-09.nc.

data=${1:?usage: regional-september.sh DATA MASK OUT}
mask=${2:?usage: regional-september.sh DATA MASK OUT}
out=${3:?usage: regional-september.sh DATA MASK OUT}

nivora --export table --from 1979-09 --to 2024-09 --regions "$mask" \
    --region sea_ice_region --into "$out" "$data" || exit 1
awk -F, '/^#/ || NR == 1 || $1 == "year" || $2 == 9' \
    "$out/table-sea_ice_region_1979-09_2024-09.csv" \
    > "$out/september-regions-1979-2024.csv" || exit 1
nivora --export map --from 2024-09 --to 2024-09 --mode trend \
    --into "$out" "$data" || exit 1
echo "wrote $out/september-regions-1979-2024.csv, $out/map-trend-09.tif" \
    "and $out/map-trend-09.nc" >&2
