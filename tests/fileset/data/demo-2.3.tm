# A module, stored unchanged.

package provide demo 2.3
