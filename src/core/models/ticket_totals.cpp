/*
 * Sums a ticket list by kind: credits by their status, and other tickets by whether their prize is
 * paid. `of` folds `add` over the list, starting from empty totals.
 */
#include "core/models/ticket_totals.h"

#include "core/models/credit.h"

void TicketTotals::add(const Ticket& ticket) {
    // A credit adds its sold amount only when it is delivered or unconfirmed. Any other status
    // adds nothing.
    if (ticket.isCredit) {
        if (ticket.status == Credit::entregado)
            totalSold += ticket.soldAmount;
        else if (ticket.status == Credit::sinConfirmar)
            inDoubt += ticket.soldAmount;
    } else if (ticket.isPaid.value_or(false)) {
        totalPaid += ticket.prizeAmount;
        paidPrizes = totalPaid;
    } else {
        pendingPrizes += ticket.prizeAmount;
    }
}

TicketTotals TicketTotals::of(const std::vector<Ticket>& tickets) {
    TicketTotals totals;
    for (const Ticket& ticket : tickets)
        totals.add(ticket);
    return totals;
}
