/*
 * productinfo.cpp --
 *
 *	The table of products (products.h) as "archive info" gives it:
 *	under the key product_facts, a dictionary from the short name of
 *	every product the archive reads, in order of precedence, to its
 *	data_set, version, precedence, pole_hole ("filled" or "flagged") and
 *	encoding ("flag values", "surface types" or "codes").
 */

#include "archive.h"
#include "products.h"

/* Adds a key and a text value to a dictionary. */
static void
put_text(Tcl_Obj *dict, const char *key, const char *value)
{
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(key, -1),
	    Tcl_NewStringObj(value, -1));
}

Tcl_Obj *
product_facts_dict(void)
{
    Tcl_Obj *dict = Tcl_NewDictObj();

    for (const ProductFacts &p : PRODUCTS) {
	Tcl_Obj *facts = Tcl_NewDictObj();
	put_text(facts, "data_set", p.data_set);
	put_text(facts, "version", p.version);
	Tcl_DictObjPut(NULL, facts, Tcl_NewStringObj("precedence", -1),
		Tcl_NewIntObj(p.precedence));
	put_text(facts, "pole_hole", p.pole_filled ? "filled" : "flagged");
	put_text(facts, "encoding", PRODUCT_ENCODING_WORDS[p.encoding]);
	Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(p.name, -1), facts);
    }
    return dict;
}
