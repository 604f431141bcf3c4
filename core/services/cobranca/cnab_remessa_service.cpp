// Remessa sobre o banco de dados: o trabalho pendente de uma conta (boletos emitidos a registrar
// e instruções ao banco), a prévia, o arquivo de teste e a geração que marca tudo o que o arquivo
// leva. O arquivo de teste e o real saem da mesma montagem, por isso são idênticos no mesmo
// instante.
#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/cobranca/cnab_service.hpp"
#include "core/services/cobranca/detalhe.hpp"

namespace quelta::boleto_service {

namespace {

using cobranca::CedenteRemessa;
using cobranca::MomentoLocal;
using cobranca::TituloRemessa;

// One entry of the file to come. Both kinds of entry carry the boleto, and titulo holds the data
// as the file will show it, which may differ from the boleto row when an instruction changes the
// due date.
struct Linha {
  Registro boleto;
  std::optional<Registro> instrucao;  // vazio: boleto a registrar ("Entrada")
  TituloRemessa titulo;
};

// Tudo o que um arquivo da conta levaria agora.
struct Pendencia {
  // Kept as a live record, not just an id, because gerar_remessa writes the new remessa counter
  // back through it.
  Registro conta;
  const boleto::Banco* banco = nullptr;
  std::string layout{};
  CedenteRemessa cedente{};
  std::vector<Linha> linhas{};
  // Counts only the entries without an instruction, so linhas.size() - boletos gives the number of
  // instructions. Code that adds to linhas must keep this in step.
  size_t boletos = 0;
  // Sums the boletos being registered. Instructions refer to titles that are not being registered
  // here, so they add nothing to it.
  Decimal valor_total{};
  bool algum_com_multa = false;
};

// Gives the trimmed text of a column, and an empty string when the column is null or blank.
// Callers therefore test only for empty.
std::string nao_vazio(const Registro& r, const char* coluna) {
  return texto::aparar(r.texto_ou_nulo(coluna).value_or(""));
}

// Ids of zero or below are refused without a query. The dereference at the end relies on
// detail::recusar not returning.
Registro conta_ou_recusa(Sessao& s, int64_t conta_id) {
  auto c = conta_id > 0 ? s.consulta("contas_cobranca").onde("id", "=", conta_id).recarregar().primeiro()
                        : std::nullopt;
  if (!c) detail::recusar("Conta de cobrança não encontrada.");
  return *c;
}

// Builds the issuer from the account row. The remessa number is the stored counter plus one: with
// 41 stored, the file goes out as 42. The counter itself moves only in gerar_remessa, so a preview
// or a test file can use 42 any number of times.
CedenteRemessa cedente_da(const Registro& conta, const boleto::Banco& banco) {
  CedenteRemessa c{.banco_codigo = std::string(banco.codigo), .banco_nome = std::string(banco.nome),
                   .nome = nao_vazio(conta, "cedente_nome"),
                   .documento = nao_vazio(conta, "cedente_cpf_cnpj"),
                   .agencia = nao_vazio(conta, "agencia"),
                   .agencia_dv = nao_vazio(conta, "agencia_dv"),
                   .conta = nao_vazio(conta, "conta"), .conta_dv = nao_vazio(conta, "conta_dv"),
                   .carteira = nao_vazio(conta, "carteira"),
                   .variacao_carteira = nao_vazio(conta, "variacao_carteira"),
                   .convenio = nao_vazio(conta, "convenio"),
                   .codigo_cedente = nao_vazio(conta, "codigo_cedente"),
                   .numero_remessa = conta.inteiro("numero_remessa_atual") + 1};
  // The account's own name stands in when the issuer name is blank.
  if (c.nome.empty()) c.nome = nao_vazio(conta, "nome");
  // Blank messages are dropped rather than sent as empty entries, so mensagens holds from zero to
  // two texts.
  for (const char* m : {"instrucao1", "instrucao2"}) {
    if (std::string t = nao_vazio(conta, m); !t.empty()) c.mensagens.push_back(std::move(t));
  }
  return c;
}

std::optional<Data> data_de(const Registro& r, const char* coluna) {
  if (auto i = r.instante(coluna)) return i->data();
  return std::nullopt;
}

// Turns a boleto row into the title the writer receives, joining charges, payer data and the
// account's protest days. It is used for new boletos and for instructions alike; the movement and
// any new due date are set afterwards by pendencia.
TituloRemessa titulo_do(Sessao& s, const Registro& b, const Registro& conta) {
  const Encargos e = encargos(b, conta);
  const EnderecoPagador end = endereco_do_pagador(s, b);
  // O arquivo escreve multa, juros e desconto com duas casas (metade para o par): o que nelas dá
  // zero não é encargo e não vai como um registro de multa 0 nem como "juros de 0% ao mês".
  const auto positivo = [](const Decimal& d) -> std::optional<Decimal> {
    // The rounding only decides whether the charge exists; the value returned keeps its full
    // precision. For example, 0.005 rounds half to even to 0.00 and is dropped, while 0.015 rounds
    // to 0.02 and is passed on as 0.015.
    if (d.quantizar(2, Arredondamento::HALF_EVEN).sinal() > 0) return d;
    return std::nullopt;
  };
  return {.nosso_numero = nao_vazio(b, "nosso_numero"),
          .numero_documento = detail::documento_do_boleto(b),
          .vencimento = data_de(b, "data_vencimento"),
          .valor = b.decimal("valor"),
          .emissao = data_de(b, "data_emissao"),
          .sacado_nome = nome_do_sacado(s, b),
          .sacado_documento = documento_do_sacado(s, b),
          .sacado_endereco = end.logradouro,
          .sacado_bairro = end.bairro,
          .sacado_cep = end.cep,
          .sacado_cidade = end.cidade,
          .sacado_uf = end.uf,
          .juros_mensal = positivo(e.juros),
          .multa_percentual = positivo(e.multa),
          .desconto = positivo(b.decimal_ou_nulo("desconto").value_or(Decimal())),
          .dias_protesto = int(conta.inteiro("dias_protesto"))};
}

// Registros de detalhe que a linha ocupa no layout (o 240 tem P, Q e, com multa, R).
size_t registros_da_linha(const TituloRemessa& t, std::string_view layout) {
  if (cobranca::layout_400(layout)) return 1;
  // Reads the fine already filtered by titulo_do, so one that rounds to zero takes two records,
  // not three.
  return t.multa_percentual ? 3 : 2;
}

// Boletos primeiro (por id), depois instruções (por id). Um arquivo só leva o que cabe na
// numeração do layout; o resto fica para o arquivo seguinte.
Pendencia pendencia(Sessao& s, int64_t conta_id) {
  Pendencia p{.conta = conta_ou_recusa(s, conta_id)};
  p.banco = &banco_da_conta(p.conta);
  p.layout = nao_vazio(p.conta, "layout");
  // An account without a layout gets the first one its bank lists, so the order of layouts_remessa
  // decides the default.
  if (p.layout.empty()) p.layout = std::string(p.banco->layouts_remessa.front());
  p.cedente = cedente_da(p.conta, *p.banco);
  const size_t limite = cobranca::layout_400(p.layout) ? 999'998 : cobranca::MAXIMO_DETALHES_240;
  size_t usados = 0;
  // Reserves room as it answers: usados grows only when the title fits whole. A title with a fine
  // needs three records in the 240, so with two left it is refused and those two remain available.
  const auto cabe = [&](const TituloRemessa& t) {
    const size_t n = registros_da_linha(t, p.layout);
    if (usados + n > limite) return false;
    usados += n;
    return true;
  };

  // Both the status and the empty remessa_boleto_id put a boleto in this queue, and gerar_remessa
  // changes both, which keeps it out of the next file.
  for (Registro& b : s.consulta("boletos")
                         .onde("conta_cobranca_id", "=", conta_id)
                         .onde("ativo", "=", true)
                         .onde("status", "=", "Emitido")
                         .onde_nulo("remessa_boleto_id")
                         .ordenar("id")
                         .recarregar()
                         .todos()) {
    if (!detail::emitido(b)) continue;
    TituloRemessa t = titulo_do(s, b, p.conta);
    // Stops at the first title that does not fit instead of trying smaller ones behind it, so
    // boletos leave strictly in id order. The instructions below are still tried against the room
    // that is left.
    if (!cabe(t)) break;
    p.valor_total += t.valor;
    p.algum_com_multa = p.algum_com_multa || t.multa_percentual.has_value();
    ++p.boletos;
    // The moves come last because the total and the fine flag above still read t.
    p.linhas.push_back({std::move(b), std::nullopt, std::move(t)});
  }
  std::vector<Valor> ids;
  // Takes the account's boletos in any status, since an instruction concerns a title that may have
  // left the "Emitido" state long ago. Whether the boleto is active is checked after it is loaded.
  for (const Registro& b : s.consulta("boletos")
                               .colunas({"id"})
                               .onde("conta_cobranca_id", "=", conta_id)
                               .todos()) {
    ids.push_back(b.id());
  }
  if (ids.empty()) return p;
  for (Registro& i : s.consulta("instrucoes_boleto")
                         .onde_em("boleto_id", ids)
                         .onde("ativo", "=", true)
                         .onde("status", "=", "Pendente")
                         .ordenar("id")
                         .recarregar()
                         .todos()) {
    Registro b = detail::carregar_boleto(s, i.inteiro("boleto_id"));
    // An inactive boleto is skipped before cabe is called, so it uses up no room. Its instruction
    // stays pending.
    if (!b.booleano("ativo")) continue;
    TituloRemessa t = titulo_do(s, b, p.conta);
    t.movimento = i.texto("movimento");
    if (t.movimento == "AlterarVencimento") {
      // The new date goes only into the title that will be written; the boleto row keeps its own
      // due date here. Without a new date the title keeps the boleto's.
      if (auto novo = data_de(i, "novo_vencimento")) t.vencimento = novo;
    }
    if (!cabe(t)) break;
    p.linhas.push_back({std::move(b), std::move(i), std::move(t)});
  }
  return p;
}

std::vector<TituloRemessa> titulos(const Pendencia& p) {
  std::vector<TituloRemessa> v;
  v.reserve(p.linhas.size());
  for (const Linha& l : p.linhas) v.push_back(l.titulo);
  return v;
}

bool layout_suportado(const Pendencia& p) {
  for (std::string_view l : p.banco->layouts_remessa) {
    if (l == p.layout) return true;
  }
  return false;
}

std::string layouts_do_banco(const Pendencia& p) {
  std::string t;
  for (std::string_view l : p.banco->layouts_remessa) t += (t.empty() ? "" : " ou ") + std::string(l);
  return t;
}

Json linha_da_previa(const Linha& l) {
  const std::string mov = l.titulo.movimento;
  const auto rotulo = ROTULO_MOVIMENTO.find(mov);
  // The id here is the boleto's, even for an instruction. instrucoes_pendentes replaces it with
  // the instruction's id and adds boleto_id.
  return {{"id", l.boleto.id()},
          {"movimento", mov},
          {"rotulo", l.instrucao ? (rotulo != ROTULO_MOVIMENTO.end() ? rotulo->second : mov)
                                 : std::string("Registrar")},
          {"nosso_numero", l.titulo.nosso_numero},
          {"sacado", l.titulo.sacado_nome},
          {"vencimento", l.titulo.vencimento ? l.titulo.vencimento->br() : ""},
          {"valor", l.titulo.valor.para_double()}};
}

// O conteúdo como a geração o escreveria agora; recusas com o texto do escritor.
struct Montagem {
  Pendencia p;
  std::string conteudo{};
  std::string nome_arquivo{};
  cobranca::Validacao validacao{};
};

// Shared by the test file and the real one. It refuses an empty queue first, then an unsupported
// layout, then whatever the writer rejects. The two text parameters only adapt the refusal
// messages to the caller.
Montagem montar(Sessao& s, int64_t conta_id, const std::optional<MomentoLocal>& momento,
                const std::string& nada_pendente, const std::string& sufixo_layout) {
  Pendencia p = pendencia(s, conta_id);
  if (p.linhas.empty()) detail::recusar(nada_pendente);
  if (!layout_suportado(p)) {
    detail::recusar("O layout " + p.layout + " não está implementado para o " +
                    std::string(p.banco->nome) + ". Use " + layouts_do_banco(p) + sufixo_layout +
                    ".");
  }
  // The moment is fixed once and used for both the content and the file name; reading the clock
  // twice could make them disagree.
  const MomentoLocal m = momento ? *momento : MomentoLocal::agora();
  std::string conteudo;
  try {
    conteudo = cobranca::gerar(p.layout, p.cedente, titulos(p), m);
  } catch (const cobranca::RemessaError& e) {
    detail::recusar(e.what());
  }
  // From here on p is moved from, so the lines below must read r.p.
  Montagem r{.p = std::move(p), .conteudo = std::move(conteudo)};
  r.nome_arquivo = cobranca::nome_do_arquivo(r.p.cedente, m);
  // The result is only recorded here. simular_remessa shows it to the user, while gerar_remessa
  // refuses when it is not ok.
  r.validacao = cobranca::validar_arquivo(r.conteudo);
  return r;
}

Json lista(const std::vector<std::string>& v) {
  Json j = Json::array();
  for (const std::string& t : v) j.push_back(t);
  return j;
}

}  // namespace

Json pendentes_de_remessa(Sessao& s, int64_t conta_id) {
  Json linhas = Json::array();
  for (const Linha& l : pendencia(s, conta_id).linhas) {
    if (l.instrucao) continue;
    Json j = linha_da_previa(l);
    j["numero_documento"] = l.titulo.numero_documento;
    linhas.push_back(std::move(j));
  }
  return linhas;
}

Json instrucoes_pendentes(Sessao& s, int64_t conta_id) {
  Json linhas = Json::array();
  for (const Linha& l : pendencia(s, conta_id).linhas) {
    if (!l.instrucao) continue;
    Json j = linha_da_previa(l);
    j["boleto_id"] = l.boleto.id();
    j["id"] = l.instrucao->id();
    linhas.push_back(std::move(j));
  }
  return linhas;
}

// Reports obstacles instead of refusing: an unsupported layout or a failed check comes back in
// layout_suportado and impedimentos, and an empty queue gives zero counts. Only an account that is
// not found is refused outright.
Json previa_remessa(Sessao& s, int64_t conta_id) {
  Pendencia p = pendencia(s, conta_id);
  const std::vector<TituloRemessa> ts = titulos(p);
  Json avisos = Json::array();
  if (!cobranca::carrega_multa(p.cedente.banco_codigo, p.layout) && p.algum_com_multa) {
    avisos.push_back("O layout " + p.layout + " do " + std::string(p.banco->nome) +
                     " não tem campo de multa. O boleto impresso anuncia a multa, mas o banco não "
                     "vai aplicá-la automaticamente — use o CNAB 240 se precisar dela.");
  }
  const cobranca::Conferencia f = cobranca::conferir(p.cedente, ts, p.layout);
  for (const std::string& a : f.avisos) avisos.push_back(a);
  Json boletos = Json::array();
  // The list stops at 200 entries but the counts do not: with 350 pending, boletos has 200 rows
  // and quantidade says 350.
  for (size_t i = 0; i < p.linhas.size() && i < 200; ++i) boletos.push_back(linha_da_previa(p.linhas[i]));
  Json disponiveis = Json::array();
  for (std::string_view l : p.banco->layouts_remessa) disponiveis.push_back(std::string(l));
  return {{"conta", nao_vazio(p.conta, "nome")},
          {"banco", std::string(p.banco->nome)},
          {"layout", p.layout},
          {"avisos", std::move(avisos)},
          {"impedimentos", lista(f.erros)},
          {"layout_suportado", layout_suportado(p)},
          {"layouts_disponiveis", std::move(disponiveis)},
          {"quantidade", p.linhas.size()},
          {"registros", p.boletos},
          {"instrucoes", p.linhas.size() - p.boletos},
          {"valor_total", p.valor_total.para_double()},
          {"boletos", std::move(boletos)}};
}

Json simular_remessa(Sessao& s, int64_t conta_id, const std::optional<MomentoLocal>& momento) {
  // Lido na mesma transação de escrita que a geração usaria e desfeito no fim: nada marcado,
  // contador intacto, e o conteúdo é o que a geração gravaria neste instante.
  return detail::desfazendo(s, [&] {
    s.iniciar_escrita();
    Montagem m = montar(s, conta_id, momento, "Nada pendente nesta conta para montar um arquivo de teste.", "");
    // Everything the answer needs is already in m, so the transaction can be undone before the
    // JSON is built.
    s.rollback();
    return Json{{"nome_arquivo", m.nome_arquivo},
                {"layout", m.p.layout},
                {"quantidade", m.p.linhas.size()},
                {"conteudo", m.conteudo},
                {"conferencia_ok", m.validacao.ok},
                {"problemas", lista(m.validacao.problemas)}};
  });
}

Json gerar_remessa(Sessao& s, int64_t conta_id, const std::optional<MomentoLocal>& momento) {
  // The write transaction opens before the queue and the counter are read, so that the reading,
  // the numbering and the marking all belong to one transaction.
  s.iniciar_escrita();
  Montagem m = montar(s, conta_id, momento,
                      "Nenhum boleto emitido e nenhuma instrução pendente nesta conta.",
                      " em Cadastros ▸ Contas de Cobrança");
  // Refuses before any row is created or changed, so the titles stay pending and the number is not
  // used up.
  if (!m.validacao.ok) {
    std::string msg = "O arquivo gerado não passou na conferência interna:";
    for (const std::string& p : m.validacao.problemas) msg += "\n· " + p;
    detail::recusar(msg);
  }
  Registro r = s.novo("remessas_boleto");
  r.definir("conta_cobranca_id", m.p.conta.id());
  r.definir("numero_sequencial", m.p.cedente.numero_remessa);
  r.definir("layout", Valor(m.p.layout));
  r.definir("nome_arquivo", Valor(m.nome_arquivo));
  // Counts boletos and instructions together: 10 boletos and 2 instructions give 12. The
  // valor_total below covers only the 10.
  r.definir("quantidade_boletos", int64_t(m.p.linhas.size()));
  r.definir("valor_total", m.p.valor_total);
  // The remessa row has to reach the database first, because the loop writes its id into each
  // entry.
  s.flush();
  for (Linha& l : m.p.linhas) {
    if (l.instrucao) {
      // For an instruction only the instruction row is marked; the boleto keeps its status and the
      // remessa that registered it.
      l.instrucao->definir("remessa_boleto_id", r.id());
      l.instrucao->definir("status", "Enviada");
    } else {
      l.boleto.definir("remessa_boleto_id", r.id());
      l.boleto.definir("status", "Remessa");
    }
  }
  // Stores the number this file used, from which cedente_da derives the next one. It is flushed
  // together with the marks, and nothing here commits.
  m.p.conta.definir("numero_remessa_atual", m.p.cedente.numero_remessa);
  s.flush();
  return {{"remessa_id", r.id()},
          {"nome_arquivo", m.nome_arquivo},
          {"layout", m.p.layout},
          {"quantidade", m.p.linhas.size()},
          {"registros", m.p.boletos},
          {"instrucoes", m.p.linhas.size() - m.p.boletos},
          {"valor_total", m.p.valor_total.para_double()},
          {"conteudo", m.conteudo}};
}

}  // namespace quelta::boleto_service
