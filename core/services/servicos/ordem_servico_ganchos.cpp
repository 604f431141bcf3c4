/*
 * Ties service orders to the document engine by filling four callbacks of the given entry. Saving
 * and acting on an order both resync its agenda entry, deleting it removes the entry first, and
 * "faturar" also drafts the NFS-e and reports its number.
 */
#include "core/services/servicos/ordem_servico_ganchos.hpp"

#include "core/database/sessao.hpp"
#include "core/services/servicos/agenda_service.hpp"
#include "core/services/servicos/nfse_os_service.hpp"

namespace quelta::ordem_servico_ganchos {

using documento_service::Acao;
using documento_service::DocumentoCompleto;

void ligar(documento_service::Documento& d) {
  d.ao_salvar = [](database::Sessao& s, DocumentoCompleto& doc) {
    agenda_service::sincronizar_compromisso_os(s, doc.cabecalho);
  };
  d.apos_acao = [](database::Sessao& s, DocumentoCompleto& doc, const Acao& a) {
    // A falha do rascunho (sem serviço de NFS-e) desfaz a ação inteira: a ordem fica Finalizada.
    if (a.chave == "faturar") nfse_os_service::gerar_nfse_de_os(s, doc.cabecalho);
    // Needed after actions too, since the order's situation decides whether the entry counts as
    // completed. If drafting the note throws, this line is not reached.
    agenda_service::sincronizar_compromisso_os(s, doc.cabecalho);
  };
  d.antes_de_excluir = [](database::Sessao& s, DocumentoCompleto& doc) {
    agenda_service::remover_compromisso_os(s, doc.cabecalho.id());
  };
  d.detalhe_acao = [](database::Sessao& s, const DocumentoCompleto& doc,
                      const Acao& a) -> std::optional<std::string> {
    if (a.chave != "faturar") return std::nullopt;
    // Uses the same lookup as the draft step, lowest id first, so the number shown belongs to the
    // note that step returned. An order without service value has no note and gets no message.
    auto nota = s.consulta("nfse_documentos").onde("ordem_servico_id", "=", doc.cabecalho.id()).ordenar("id").primeiro();
    if (!nota) return std::nullopt;
    return "NFS-e nº " + std::to_string(nota->inteiro("numero")) +
           " gerada em rascunho — revise e transmita na tela de NFS-e.";
  };
}

}  // namespace quelta::ordem_servico_ganchos
