/*
 * Builds the draft NFS-e of a service order inside the caller's session, without committing. An
 * existing note is returned as it stands; otherwise the service items are summed, the fiscal
 * service is checked, and a new note is filled from the order, its client and that service before
 * the tax calculation runs. Refusals are thrown before a number is requested or a record created.
 */
#include "core/services/servicos/nfse_os_service.hpp"

#include "core/database/sessao.hpp"
#include "core/services/documentos/documento_service.hpp"
#include "core/services/fiscal/documentos_fiscais.hpp"
#include "core/services/servicos/agenda_service.hpp"

namespace quelta::nfse_os_service {

namespace {

using database::Registro;

[[noreturn]] void recusar(const std::string& m) { throw DocumentoInvalidoError(m); }

Valor ou_nulo(const std::optional<std::string>& s) { return s ? Valor(*s) : Valor(Nulo{}); }

// The company with the lowest id decides; with no company, or an empty setting, the result is
// "Nacional".
std::string padrao_da_empresa(database::Sessao& s) {
  auto empresa = s.consulta("empresas").ordenar("id").primeiro();
  const std::string p = empresa ? empresa->texto("nfse_padrao") : "";
  return p.empty() ? "Nacional" : p;
}

}  // namespace

std::optional<Registro> gerar_nfse_de_os(database::Sessao& s, const Registro& ordem) {
  // Makes a repeated call harmless: it finds the note by the order link and creates no second one.
  // The note found is not recalculated, even if the items have changed since.
  if (auto existente = s.consulta("nfse_documentos").onde("ordem_servico_id", "=", ordem.id()).ordenar("id").primeiro())
    return existente;

  const std::vector<Registro> itens = s.consulta("itens_ordem_servico")
                                          .onde("ordem_servico_id", "=", ordem.id())
                                          .onde("tipo", "=", Valor(std::string("Servico")))
                                          .ordenar("sequencia")
                                          .ordenar("id")
                                          .todos();
  Decimal valor;
  for (const Registro& i : itens) valor += i.decimal("total");
  // Comes before the service check on purpose of order: an order with parts alone adds up to zero
  // and leaves here without needing a fiscal service.
  if (valor.sinal() <= 0) return std::nullopt;

  const auto servico_id = ordem.inteiro_ou_nulo("servico_fiscal_id");
  if (!servico_id)
    recusar("Selecione o Serviço (NFS-e) na Ordem de Serviço antes de faturar, para calcular o ISS corretamente.");
  auto servico = s.obter("servicos", *servico_id);
  if (!servico) recusar("O Serviço (NFS-e) selecionado não existe mais.");

  std::string discriminacao = "OS #" + std::to_string(ordem.inteiro("numero"));
  // Items follow their sequence, with the id breaking ties, so the text comes out in the same
  // order for the same items.
  for (const Registro& i : itens)
    discriminacao += "\n" + i.texto("descricao") + " (qtd " + i.decimal("quantidade").quantizar(3).texto() +
                     ") — R$ " + i.decimal("total").quantizar(2).texto();

  const int64_t numero = documento_service::detail::proximo_numero(s, documento_service::obter_documento("nfse"));
  Registro nota = s.novo("nfse_documentos");
  const Instante agora = agora_utc();
  nota.definir("ordem_servico_id", ordem.id());
  nota.definir("operacao", "Prestado");
  nota.definir("padrao", padrao_da_empresa(s));
  nota.definir("status", "Rascunho");
  nota.definir("numero", numero);
  nota.definir("data_emissao", agora);
  nota.definir("data_competencia", agora);
  // An order without a client, or whose client is no longer found, still gets a note; the client
  // id, name and tax number are then null.
  std::optional<Registro> cliente;
  if (auto cid = ordem.inteiro_ou_nulo("cliente_id")) cliente = s.obter("pessoas", *cid);
  nota.definir("cliente_id", cliente ? Valor(cliente->id()) : Valor(Nulo{}));
  nota.definir("tomador_nome", cliente ? Valor(agenda_service::na_largura("nfse_documentos", "tomador_nome",
                                                                         cliente->texto("nome_razao_social")))
                                       : Valor(Nulo{}));
  nota.definir("tomador_cpf_cnpj", cliente ? ou_nulo(cliente->texto_ou_nulo("cpf_cnpj")) : Valor(Nulo{}));
  nota.definir("servico_id", servico->id());
  nota.definir("item_lista_servico", ou_nulo(servico->texto_ou_nulo("item_lista_servico")));
  nota.definir("ctiss_codigo", ou_nulo(servico->texto_ou_nulo("codigo_tributacao_municipio")));
  nota.definir("discriminacao", agenda_service::na_largura("nfse_documentos", "discriminacao", discriminacao));
  // Rounded once, after the sum. The description rounds every item by itself, so its printed
  // totals can differ from this value by cents when items carry more than two decimals.
  nota.definir("valor_servicos", valor.quantizar(2));
  nota.definir("aliquota_iss", servico->decimal("aliquota_iss"));
  nota.definir("iss_retido", servico->booleano("iss_retido_padrao"));
  nota.definir("exigibilidade", servico->inteiro("exigibilidade"));
  // Runs last, when the value, ISS rate, withholding flag and exigibility are already on the note.
  documentos_fiscais::detail::calcular_nfse(nota);
  return nota;
}

}  // namespace quelta::nfse_os_service
