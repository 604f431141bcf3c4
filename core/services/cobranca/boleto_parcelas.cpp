// Boletos das parcelas a receber: a verificação da parcela, a geração de um boleto (com ou sem
// emissão), a lista das parcelas ainda sem boleto e a geração em lote.
#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/cobranca/detalhe.hpp"
#include "core/services/financeiro/leitura.hpp"

namespace quelta::boleto_service {

namespace {

using detail::recusar;
namespace fin = financeiro_service::detail;

// Result of the checks: the freshly read rows plus the open balance. The balance is carried along
// so that the amount written to the boleto is exactly the one that was verified.
struct ParcelaParaBoleto {
  Registro parcela;
  Registro titulo;
  Decimal saldo;
};

// A parcela que pode receber boleto, na ordem das recusas que o operador entende.
ParcelaParaBoleto parcela_para_boleto(Sessao& s, int64_t parcela_id) {
  // reler goes back to the database instead of relying on rows the session already holds. The
  // caller has opened the write transaction by then, so what is checked here still holds at its
  // commit.
  auto p = detail::reler(s, "parcelas_financeiras", parcela_id);
  if (!p) recusar("Parcela " + std::to_string(parcela_id) + " não encontrada.");
  auto t = detail::reler(s, "titulos_financeiros", p->inteiro("titulo_id"));
  if (!t || t->texto("tipo") != "Receber")
    recusar("Boleto se emite para o que se recebe. Esta parcela é de uma conta a pagar.");
  // Título cancelado não se cobra, como nas listas de parcelas do financeiro.
  if (t->texto("status") == "Cancelado") recusar("O título desta parcela está cancelado e não precisa de boleto.");
  const std::string status = p->texto("status");
  if (status != "Aberta" && status != "Parcial")
    recusar("A parcela está " + detail::minusculo(status) + " e não precisa de boleto.");
  // A cancelled boleto, or one whose row no longer exists, does not block the installment, and its
  // link is replaced by the new one. Any other status does block it, including a boleto that was
  // rejected or written off by hand.
  if (auto bid = p->inteiro_ou_nulo("boleto_id")) {
    auto b = detail::reler(s, "boletos", *bid);
    if (b && b->texto("status") != "Cancelado") {
      const std::string nn = b->texto_ou_nulo("nosso_numero").value_or("");
      recusar("Esta parcela já tem o boleto " + (nn.empty() ? std::to_string(b->id()) : nn) +
              ". Cancele-o antes de emitir outro.");
    }
  }
  // An installment of 100.00 with 40.00 settled leaves 60.00 to charge. A balance of zero or less,
  // from full or excess settlement, is refused on the next line.
  const Decimal saldo = fin::q(p->decimal("valor") - fin::liquidado(s, p->id()));
  if (saldo.sinal() <= 0) recusar("A parcela não tem saldo em aberto.");
  // The null test comes first, so the lookup runs only when there is an id to look for.
  if (t->nulo("pessoa_id") || !s.obter("pessoas", t->inteiro("pessoa_id")))
    recusar("O título não tem cliente vinculado — sem sacado não há boleto.");
  return {*p, *t, saldo};
}

Registro conta_para_gerar(Sessao& s, std::optional<int64_t> conta_id) {
  if (conta_id) {
    // Pedida uma conta, é ela ou nada: outra conta ativa pode ser de outro banco.
    if (auto c = detail::reler(s, "contas_cobranca", *conta_id)) return *c;
    recusar("Conta de cobrança " + std::to_string(*conta_id) + " não encontrada.");
  }
  // With no account requested, the active one with the lowest id is used. An account requested by
  // id is taken without testing whether it is active.
  auto c = s.consulta("contas_cobranca").onde("ativo", "=", true).ordenar("id").recarregar().primeiro();
  if (!c) recusar("Nenhuma conta de cobrança cadastrada. Cadastre o cedente em Cadastros ▸ Contas de Cobrança.");
  return *c;
}

// Only the first ten characters are parsed, so a time after the day does not matter. A value that
// is not text, or not a valid date, gives an empty string instead of stopping the list.
std::string dia_br(const Valor& v) {
  if (const auto* t = std::get_if<std::string>(&v))
    if (auto d = Data::tentar_iso(t->substr(0, 10))) return d->br();
  return "";
}

}  // namespace

// Works in two commits: the first creates the boleto and links it to the installment, the second,
// only when emitir_agora is set, gives it its number and barcode through emitir.
Json gerar_de_parcela(Sessao& s, int64_t parcela_id, std::optional<int64_t> conta_cobranca_id, bool emitir_agora) {
  const Json gerado = detail::desfazendo(s, [&] {
    // The lock is taken before the checks. Two requests for the same installment then run one
    // after the other, and the second finds the boleto already linked and is refused.
    s.iniciar_escrita();
    ParcelaParaBoleto pp = parcela_para_boleto(s, parcela_id);
    Registro conta = conta_para_gerar(s, conta_cobranca_id);
    const std::string doc = texto::aparar(pp.titulo.texto_ou_nulo("documento").value_or(""));
    const std::string descricao = texto::aparar(pp.titulo.texto("descricao"));
    Registro b = s.novo("boletos");
    b.definir("cliente_id", pp.titulo.inteiro("pessoa_id"));
    b.definir("conta_cobranca_id", conta.id());
    b.definir("banco", conta.texto("banco"));
    b.definir("carteira", conta.texto("carteira"));
    b.definir("parcela_id", pp.parcela.id());
    b.definir("valor", pp.saldo);  // o saldo: o que já foi pago não se cobra de novo
    b.definir("data_vencimento", pp.parcela.valor("data_vencimento"));
    // Document "A15" with installment 2 gives "A15/2"; a title with id 57 and no document gives
    // "57/2". The limit of 20 characters applies to the joined text.
    b.definir("numero_documento",
              texto::cortar((doc.empty() ? std::to_string(pp.titulo.id()) : doc) + "/" +
                                std::to_string(pp.parcela.inteiro("numero")),
                            20));
    b.definir("instrucoes", descricao.empty() ? Valor{} : Valor(texto::cortar(descricao, 300)));
    // The status reads "Emitido" although there is no barcode yet. What separates pending from
    // emitted boletos in the batch lists is linha_digitavel, not this field.
    b.definir("status", "Emitido");
    // The boleto has to be written first, because the installment stores its id on the next line.
    // Both changes go in the same commit, so neither is saved without the other.
    s.flush();
    pp.parcela.definir("boleto_id", b.id());
    s.commit();
    return Json{{"id", b.id()}, {"parcela_id", parcela_id}, {"banco", conta.texto("banco")}};
  });
  if (!emitir_agora) return gerado;
  // O boleto já está gravado: a falha da emissão o deixa entre os pendentes de emissão.
  Json r = emitir(s, gerado["id"].get<int64_t>());
  // The result of emitir knows nothing about the installment, so its id is added to match the
  // answer given when emission is not requested.
  r["parcela_id"] = parcela_id;
  return r;
}

Json parcelas_sem_boleto(Sessao& s, std::optional<int64_t> cliente_id, int64_t limite) {
  // The columns are read by position further down, so changing their order means changing the
  // indexes too. COALESCE gives zero for an installment with no settlements, and the join with
  // pessoas leaves out titles without a client, which parcela_para_boleto would refuse.
  std::string sql =
      "SELECT p.id, pe.nome_razao_social, t.documento, t.id, p.numero, t.descricao, p.data_vencimento, "
      + fin::em_centavos("p.valor") + ", (SELECT COALESCE(SUM(" + fin::em_centavos("l.valor_principal") +
      "), 0) FROM liquidacoes_parcela l WHERE l.parcela_id = p.id) "
      "FROM parcelas_financeiras p JOIN titulos_financeiros t ON t.id = p.titulo_id "
      "JOIN pessoas pe ON pe.id = t.pessoa_id "
      "WHERE t.tipo = 'Receber' AND t.status <> 'Cancelado' AND p.status IN ('Aberta', 'Parcial') "
      "AND p.boleto_id IS NULL AND p.ativo = 1";
  std::vector<Valor> params;
  if (cliente_id) {
    // The placeholders are filled in order: the optional client first, then the limit.
    sql += " AND t.pessoa_id = ?";
    params.emplace_back(*cliente_id);
  }
  sql += " ORDER BY p.data_vencimento, p.id LIMIT ?";
  params.emplace_back(limite);
  const auto r = s.consultar(sql, params);
  Json linhas = Json::array();
  for (const auto& l : r.linhas) {
    // Column 7 is the installment value and column 8 the settled principal. The SQL limit is
    // applied before this filter, so the list can come back shorter than limite.
    const Decimal saldo = fin::centavos(l[7]) - fin::centavos(l[8]);
    if (saldo.sinal() <= 0) continue;
    const auto* doc = std::get_if<std::string>(&l[2]);
    linhas.push_back({{"id", std::get<int64_t>(l[0])},
                      {"cliente", std::get_if<std::string>(&l[1]) ? std::get<std::string>(l[1]) : ""},
                      {"documento", doc && !doc->empty() ? *doc : std::to_string(std::get<int64_t>(l[3]))},
                      {"parcela", std::get<int64_t>(l[4])},
                      {"descricao", std::get_if<std::string>(&l[5]) ? std::get<std::string>(l[5]) : ""},
                      {"vencimento", dia_br(l[6])},
                      {"valor", fin::numero(saldo)}});
  }
  return linhas;
}

Json gerar_em_lote(Sessao& s, const std::vector<int64_t>& parcelas, std::optional<int64_t> conta_cobranca_id) {
  Json gerados = Json::array(), falhas = Json::array();
  Decimal total;
  for (int64_t id : parcelas) {
    try {
      // Generation commits before emission starts. If emission is refused, the installment is
      // reported as a failure but its boleto remains saved, waiting among those pending emission.
      // An id repeated in the list is refused the second time, because the installment already has
      // a boleto.
      Json r = gerar_de_parcela(s, id, conta_cobranca_id, true);
      // The answer of emitir does not carry the amount, so it is read from the boleto. Only
      // installments that went all the way through enter the total.
      if (auto b = s.obter("boletos", r["id"].get<int64_t>())) total += b->decimal("valor");
      gerados.push_back(std::move(r));
      s.limpar();  // como no executor de lotes: a sessão não acumula as linhas já gravadas
    } catch (const ValorInvalidoError& e) {
      // Clears whatever the refused item left open before the next one starts. Errors of other
      // types are not caught and end the batch, while the items already committed stay.
      s.rollback();
      falhas.push_back({{"parcela_id", id}, {"erro", e.what()}});
    }
  }
  return Json{{"gerados", gerados},
              {"falhas", falhas},
              {"quantidade", static_cast<int64_t>(gerados.size())},
              {"valor_total", fin::numero(total)}};
}

}  // namespace quelta::boleto_service
