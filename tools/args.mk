# What the makefiles paste into shell commands is data, never code.
#   $(call q,TEXT)     TEXT as one word for the shell, in single quotes
#   $(call given,NAME) non-empty when the user gave NAME, on the command
#                      line or in the environment
#   $(call arg,NAME)   the variable NAME as the user gave it on the command
#                      line or in the environment, no $ in it expanded by
#                      make; else as the makefile sets it
#   $(call qarg,NAME)  the two together
#   $(call refused,KIND:NAME...)  one line saying which value is not of its
#                      kind (tools/check-args.sh: name, text, count, number,
#                      lane, clock),
#                      or nothing
q = '$(subst ','\'',$(1))'
ARGS_CHECK := $(dir $(lastword $(MAKEFILE_LIST)))check-args.sh
given = $(filter command line environment,$(origin $(1)))
arg = $(if $(call given,$(1)),$(value $(1)),$($(1)))
qarg = $(call q,$(call arg,$(1)))
refused = $(shell $(call q,$(ARGS_CHECK)) $(foreach a,$(1),$(call q,$(a)=$(call arg,$(lastword $(subst :, ,$(a)))))))
