// Retorno CNAB sobre o banco de dados: a conferência mostra, linha a linha, o que a aplicação
// faria; a aplicação faz o mesmo julgamento de novo com o boleto relido dentro da transação de
// escrita, para que duas estações (ou duas linhas do mesmo arquivo) nunca baixem um boleto duas
// vezes.
//
// Só se aplica o retorno (header marcado "2"/"RETORNO") de um banco com conta de cobrança ativa,
// e um boleto só casa dentro das contas desse banco (pela agência e conta do arquivo, quando há
// mais de uma). Um nosso número que casa com boletos de duas contas é ambíguo e nada se faz.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/cobranca/cnab_service.hpp"
#include "core/services/cobranca/detalhe.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

namespace quelta::cnab_service {

namespace {

namespace cb = cobranca;
using database::Registro;

// Keeps only the digits and drops the leading zeros, so a zero-padded field of the file compares
// equal to the registered value: "000123-4" becomes "1234". A text with no digits, or with only
// zeros, gives "", which the callers take as not informed.
std::string sem_zeros(std::string_view s) {
  std::string d = texto::apenas_digitos(s);
  const size_t z = d.find_first_not_of('0');
  return z == std::string::npos ? "" : d.substr(z);
}

// Only for the texts shown to the operator. The comparisons in julgar use the Decimal itself, so
// the rounding here decides nothing.
std::string dinheiro(const Decimal& d) { return d.quantizar(2, Arredondamento::HALF_EVEN).texto(); }

// Estados de onde cada efeito pode partir. Um arquivo velho não desfaz um protesto nem uma
// baixa manual: a confirmação de entrada só vale para quem esperava por ela.
struct Transicao {
  std::string_view categoria;
  // Statuses the boleto may be in, compared by exact text.
  std::vector<std::string_view> de;
};
// No row lists Pago, Cancelado or BaixadoManual, so none of these effects leaves those statuses.
// Liquidation has no row because julgar settles it before consulting the table.
const std::vector<Transicao> TRANSICOES = {
    {"confirmacao", {"Emitido", "Remessa", "Rejeitado"}},
    {"rejeicao", {"Emitido", "Remessa"}},
    {"baixa", {"Emitido", "Remessa", "Registrado", "Vencido", "Protestado"}},
    {"alteracao", {"Emitido", "Remessa", "Registrado", "Vencido", "Protestado", "Rejeitado"}},
    {"protesto", {"Emitido", "Remessa", "Registrado", "Vencido", "Protestado"}},
    {"abatimento", {"Emitido", "Remessa", "Registrado", "Vencido", "Protestado"}},
    {"tarifa", {"Emitido", "Remessa", "Registrado", "Vencido", "Protestado", "Rejeitado"}},
    {"instrucao_rejeitada", {}},
};

bool pode_partir_de(std::string_view categoria, std::string_view status) {
  for (const Transicao& t : TRANSICOES) {
    if (t.categoria == categoria) return std::find(t.de.begin(), t.de.end(), status) != t.de.end();
  }
  // A category without a row is refused, so a new one from the reader changes no boleto until its
  // starting statuses are listed above.
  return false;
}

// Just enough to choose the boleto. Status and value are left out because they can change before
// the line is judged, and are read again then.
struct Candidato {
  int64_t id;
  int64_t conta_id;
};

struct Conta {
  int64_t id;
  // All three are stored without leading zeros, and contas_da_ocorrencia must normalise the file's
  // side the same way. beneficiario is empty when the account has no codigo_cedente.
  std::string agencia, conta, beneficiario;
};

// O arquivo lido e o índice dos boletos das contas do banco do header.
struct Contexto {
  cb::Retorno retorno;
  std::string banco_nome{};
  std::vector<Conta> contas{};
  // One number may belong to several boletos, so each key holds a list, in ascending id order
  // because the query that fills it is ordered by id.
  std::unordered_map<std::string, std::vector<Candidato>> por_nosso_numero{};
  std::unordered_map<std::string, std::vector<Candidato>> por_documento{};
};

// Shared by the check and the application, so both refuse the same files. It throws before
// anything is written. The index is a picture taken outside the write transaction: good for
// finding an id, not for trusting a status.
Contexto preparar(Sessao& s, std::string_view conteudo) {
  Contexto c{.retorno = cb::ler_retorno(conteudo)};
  const cb::Retorno& r = c.retorno;
  if (r.banco_codigo.empty()) {
    throw cb::RetornoInvalidoError(
        "O arquivo não tem o header do banco; sem ele não se sabe de que banco é o retorno.");
  }
  if (!r.eh_retorno) {
    throw cb::RetornoInvalidoError(
        "Este arquivo não é um retorno do banco: o header o marca como remessa. Abra o arquivo de "
        "retorno que o banco devolveu.");
  }
  const boleto::Banco* banco = boleto::banco_por_codigo(r.banco_codigo);
  std::vector<Valor> ids;
  // An unknown bank code leaves the account list empty and falls into the refusal further down,
  // whose message then carries only the code.
  if (banco) {
    c.banco_nome = std::string(banco->nome);
    for (const Registro& conta : s.consulta("contas_cobranca")
                                     .onde("ativo", "=", true)
                                     .onde("banco", "=", std::string(banco->chave))
                                     .ordenar("id")
                                     .todos()) {
      c.contas.push_back({conta.id(), sem_zeros(conta.texto("agencia")), sem_zeros(conta.texto("conta")),
                          sem_zeros(conta.texto_ou_nulo("codigo_cedente").value_or(""))});
      ids.push_back(conta.id());
    }
  }
  if (c.contas.empty()) {
    throw cb::RetornoInvalidoError("O arquivo é um retorno do banco " + r.banco_codigo +
                                   (banco ? " (" + c.banco_nome + ")" : std::string()) +
                                   ", e nenhuma conta de cobrança ativa é desse banco.");
  }
  for (const Registro& b : s.consulta("boletos")
                               .colunas({"id", "conta_cobranca_id", "nosso_numero", "numero_documento"})
                               .onde_em("conta_cobranca_id", ids)
                               .onde("ativo", "=", true)
                               .ordenar("id")
                               .todos()) {
    const Candidato k{b.id(), b.inteiro("conta_cobranca_id")};
    // Boletos without a number stay out of the index; otherwise they would all meet under the key
    // "".
    if (std::string nn = sem_zeros(b.texto_ou_nulo("nosso_numero").value_or("")); !nn.empty()) {
      c.por_nosso_numero[nn].push_back(k);
    }
    // The document is only trimmed, as in the file, and keeps its zeros: "0012" and "12" are
    // different documents.
    if (std::string d = texto::aparar(b.texto_ou_nulo("numero_documento").value_or("")); !d.empty()) {
      c.por_documento[d].push_back(k);
    }
  }
  return c;
}

// Contas em que a ocorrência pode estar: todas quando há uma só ou o arquivo não diz; senão as
// de mesma agência e conta (ou código do beneficiário).
std::set<int64_t> contas_da_ocorrencia(const Contexto& c, const cb::Ocorrencia& o) {
  std::set<int64_t> todas;
  for (const Conta& k : c.contas) todas.insert(k.id);
  const std::string ag = sem_zeros(o.agencia), ct = sem_zeros(o.conta);
  // With a single account the file's branch and account are not compared at all, so a bank that
  // writes them differently still matches.
  if (c.contas.size() == 1 || (ag.empty() && ct.empty())) return todas;
  std::set<int64_t> certas;
  for (const Conta& k : c.contas) {
    // Each informed field must match and a missing one is ignored. With accounts 12/345 and
    // 12/678, a line with branch 0012 and account 678 keeps only the second. When none matches the
    // set is empty and no candidate passes the filter in achar_boleto.
    if (!ag.empty() && k.agencia != ag) continue;
    if (!ct.empty() && k.conta != ct && k.beneficiario != ct) continue;
    certas.insert(k.id);
  }
  return certas;
}

struct Achado {
  // Empty with ambiguo false means not found; empty with ambiguo true means that more than one
  // account claims the number.
  std::optional<int64_t> boleto_id;
  bool ambiguo = false;
};

// The bank's number is tried first and the document number is only a fallback, used when the
// number is empty, unknown or belongs solely to accounts ruled out for this line.
Achado achar_boleto(const Contexto& c, const cb::Ocorrencia& o) {
  const std::set<int64_t> contas = contas_da_ocorrencia(c, o);
  const auto filtrar = [&](const std::vector<Candidato>& v) {
    std::vector<Candidato> f;
    for (const Candidato& k : v) {
      if (contas.count(k.conta_id)) f.push_back(k);
    }
    return f;
  };
  if (!o.nosso_numero.empty()) {
    if (auto it = c.por_nosso_numero.find(o.nosso_numero); it != c.por_nosso_numero.end()) {
      const std::vector<Candidato> f = filtrar(it->second);
      if (!f.empty()) {
        // Repeats within one account are not ambiguous: the lowest id is taken. Boletos 10 and 15
        // of the same account give 10; of different accounts, they give ambiguous.
        for (const Candidato& k : f) {
          if (k.conta_id != f.front().conta_id) return {std::nullopt, true};
        }
        return {f.front().id, false};
      }
    }
  }
  if (auto it = c.por_documento.find(o.numero_documento); !o.numero_documento.empty() &&
                                                          it != c.por_documento.end()) {
    const std::vector<Candidato> f = filtrar(it->second);
    // A document number must point to exactly one boleto. With two or more the line ends as not
    // found, since nothing here tells them apart.
    if (f.size() == 1) return {f.front().id, false};
  }
  return {};
}

// O julgamento de uma linha diante do boleto como está agora.
struct Julgamento {
  // For an occurrence that takes effect this is the category itself, which aplicar_retorno then
  // uses as the key for cb::efeito. Changing these texts also affects Contagem::contar.
  std::string situacao;
  std::string detalhe;
};

std::string com_motivos(const cb::Ocorrencia& o) {
  if (o.motivos.empty()) return o.descricao + " — o banco não informou o motivo";
  std::string m;
  for (const std::string& x : o.motivos) m += (m.empty() ? "" : ", ") + x;
  return o.descricao + " — motivo(s) " + m;
}

// Decides without writing, from the occurrence and the boleto as just read, so it can be repeated
// after a new read. The order of the tests matters: ambiguity comes before the missing boleto,
// because an ambiguous match also has no id.
Julgamento julgar(const cb::Ocorrencia& o, const Achado& a, const std::optional<Registro>& b,
                  const std::set<int64_t>& baixados_agora) {
  if (a.ambiguo) {
    return {"ambiguo", "O nosso número " + o.nosso_numero +
                           " corresponde a boletos de mais de uma conta de cobrança; nada será "
                           "feito. Confira manualmente."};
  }
  if (!b) return {"nao_encontrado", "Nenhum boleto com este nosso número."};
  const std::string status = b->texto("status");
  if (o.liquidacao) {
    // The set holds the boletos settled earlier in this run, so a second payment line for the same
    // boleto is not settled again.
    if (status == "Pago" || baixados_agora.count(b->id())) {
      return {"ja_pago", "Este boleto já estava baixado."};
    }
    // Zero and negative amounts both stop here.
    if (o.valor_pago.sinal() <= 0) {
      return {"invalido", "Liquidação sem valor pago no arquivo; nada será baixado."};
    }
    const Decimal valor = b->decimal("valor");
    // Exact comparison, with no tolerance: a title of 100.01 against a boleto of 100.00 is
    // divergent. The title value is compared, not the amount paid, which may include interest or a
    // discount.
    if (o.valor_titulo != valor) {
      return {"divergente", "Valor do título no arquivo (" + dinheiro(o.valor_titulo) +
                                ") difere do boleto (" + dinheiro(valor) + "); nada será baixado."};
    }
    // Otherwise the principal computed in aplicar_retorno would be negative: 10 paid with 12 of
    // interest would give -2.
    if (o.juros_multa > o.valor_pago) {
      return {"invalido", "Juros e multa maiores que o valor pago no arquivo; nada será baixado."};
    }
    return {"liquidar", "Baixa de " + dinheiro(o.valor_pago)};
  }
  if (o.categoria == "outro") return {"outro", o.descricao};
  const bool rejeicao = o.categoria == "rejeicao" || o.categoria == "instrucao_rejeitada";
  const std::string detalhe = rejeicao ? com_motivos(o) : o.descricao;
  // It must leave before the status test: its row in TRANSICOES is empty, and the refusal would be
  // reported as having no effect.
  if (o.categoria == "instrucao_rejeitada") return {o.categoria, detalhe};
  // A late confirmation for a boleto in Protestado ends here, as does any effect on one already
  // paid or cancelled. The detail keeps the bank's description and adds the current status.
  if (status == "Pago" || status == "Cancelado" || !pode_partir_de(o.categoria, status)) {
    return {"sem_efeito", detalhe + " — sem efeito: o boleto está " + status + "."};
  }
  return {o.categoria, detalhe};
}

// Amounts become doubles only for display; the settlement takes them from the occurrence as
// Decimal.
Json ocorrencia_json(const cb::Ocorrencia& o) {
  Json motivos = Json::array();
  for (const std::string& m : o.motivos) motivos.push_back(m);
  return {{"linha", o.linha},
          {"nosso_numero", o.nosso_numero},
          {"numero_documento", o.numero_documento},
          {"codigo", o.codigo},
          {"descricao", o.descricao},
          {"categoria", o.categoria},
          {"liquidacao", o.liquidacao},
          {"data", o.data.iso()},
          {"valor_titulo", o.valor_titulo.para_double()},
          {"valor_pago", o.valor_pago.para_double()},
          {"juros_multa", o.juros_multa.para_double()},
          {"desconto", o.desconto.para_double()},
          {"tarifa", o.tarifa.para_double()},
          {"motivos", std::move(motivos)}};
}

Json problemas_json(const cb::Retorno& r) {
  Json p = Json::array();
  for (const cb::ProblemaLinha& x : r.problemas) p.push_back({{"linha", x.linha}, {"motivo", x.motivo}});
  return p;
}

// Contagens da conferência por situação.
struct Contagem {
  int a_liquidar = 0, nao_encontrados = 0, ja_pagos = 0, rejeitados = 0, confirmados = 0,
      instrucoes_confirmadas = 0, informativos = 0, divergentes = 0, ambiguos = 0, invalidos = 0;
  // Sums the amount paid on the lines judged as "liquidar" only.
  Decimal total;
  void contar(const std::string& s, const Decimal& pago) {
    if (s == "liquidar") {
      ++a_liquidar;
      total += pago;
    } else if (s == "nao_encontrado") {
      ++nao_encontrados;
    } else if (s == "ja_pago") {
      ++ja_pagos;
    } else if (s == "rejeicao" || s == "instrucao_rejeitada") {
      ++rejeitados;
    } else if (s == "confirmacao") {
      ++confirmados;
    } else if (s == "baixa" || s == "alteracao" || s == "protesto") {
      ++instrucoes_confirmadas;
    } else if (s == "divergente") {
      ++divergentes;
    } else if (s == "ambiguo") {
      ++ambiguos;
    } else if (s == "invalido") {
      ++invalidos;
    } else {
      ++informativos;  // abatimento, tarifa, outro, sem_efeito
    }
  }
  // The total is left out because each caller writes its own: the check uses the sum kept here,
  // the application the sum of what was really settled.
  void escrever(Json& j) const {
    j["a_liquidar"] = a_liquidar;
    j["nao_encontrados"] = nao_encontrados;
    j["ja_pagos"] = ja_pagos;
    j["rejeitados"] = rejeitados;
    j["confirmados"] = confirmados;
    j["instrucoes_confirmadas"] = instrucoes_confirmadas;
    j["informativos"] = informativos;
    j["divergentes"] = divergentes;
    j["ambiguos"] = ambiguos;
    j["invalidos"] = invalidos;
  }
};

// The reload matters because the session's identity map may hold a copy older than another
// station's write. Without an id there is no query.
std::optional<Registro> boleto_relido(Sessao& s, const std::optional<int64_t>& id) {
  if (!id) return std::nullopt;
  return s.consulta("boletos").onde("id", "=", *id).recarregar().primeiro();
}

// A instrução do movimento que a ocorrência confirma: a ativa "Pendente" ou "Enviada" de maior id.
void confirmar_instrucao(Sessao& s, int64_t boleto_id, std::string_view movimento) {
  auto i = s.consulta("instrucoes_boleto")
               .onde("boleto_id", "=", boleto_id)
               .onde("movimento", "=", std::string(movimento))
               .onde("ativo", "=", true)
               .onde_em("status", {Valor(std::string("Pendente")), Valor(std::string("Enviada"))})
               .ordenar("id", true)
               .recarregar()
               .primeiro();
  // With no open instruction for this movement nothing changes. The commit stays with
  // aplicar_retorno.
  if (i) i->definir("status", "Confirmada");
}

// Called a second time when a refused settlement has undone the first marking, so it depends only
// on the occurrence. Clearing motivo_rejeicao removes the reason left by an earlier rejection.
void marcar_pago(Registro& b, const cb::Ocorrencia& o) {
  b.definir("status", "Pago");
  b.definir("data_pagamento", o.data);
  b.definir("valor_pago", o.valor_pago);
  b.definir("motivo_rejeicao", Valor{});
}

}  // namespace

// No bank is passed, so the layout's general table answers.
std::string categoria(std::string_view codigo, std::string_view layout) {
  return cb::categoria(codigo, layout);
}

Json ler_retorno(std::string_view conteudo) {
  const cb::Retorno r = cb::ler_retorno(conteudo);
  Json ocorrencias = Json::array();
  for (const cb::Ocorrencia& o : r.ocorrencias) ocorrencias.push_back(ocorrencia_json(o));
  return {{"layout", r.layout},
          {"banco", r.banco_codigo},
          {"retorno", r.eh_retorno},
          {"ocorrencias", std::move(ocorrencias)},
          {"linhas_ignoradas", r.linhas_ignoradas},
          {"problemas", problemas_json(r)},
          {"total_liquidado", r.total_liquidado.para_double()},
          {"liquidacoes", r.liquidacoes}};
}

Json conferir_retorno(Sessao& s, std::string_view conteudo) {
  const Contexto c = preparar(s, conteudo);
  Json linhas = Json::array();
  Contagem n;
  const std::set<int64_t> nenhum;
  for (const cb::Ocorrencia& o : c.retorno.ocorrencias) {
    const Achado a = achar_boleto(c, o);
    const std::optional<Registro> b = boleto_relido(s, a.boleto_id);
    const Julgamento j = julgar(o, a, b, nenhum);
    n.contar(j.situacao, o.valor_pago);
    Json l = ocorrencia_json(o);
    l["situacao"] = j.situacao;
    l["detalhe"] = j.detalhe;
    // Null both for a boleto not found and for an ambiguous match.
    l["boleto_id"] = b ? Json(b->id()) : Json();
    l["sacado"] = b ? boleto_service::nome_do_sacado(s, *b) : std::string();
    linhas.push_back(std::move(l));
  }
  Json r{{"layout", c.retorno.layout},
         {"banco", c.retorno.banco_codigo},
         {"banco_nome", c.banco_nome},
         {"linhas", std::move(linhas)},
         {"linhas_ignoradas", c.retorno.linhas_ignoradas},
         {"problemas", problemas_json(c.retorno)},
         {"total", n.total.para_double()}};
  n.escrever(r);
  return r;
}

// Each line is judged inside the write transaction. Status changes accumulate and are committed in
// batches, while each liquidation closes the pending batch and runs in a transaction of its own.
Json aplicar_retorno(Sessao& s, std::string_view conteudo, std::optional<int64_t> conta_caixa_id) {
  const Contexto c = preparar(s, conteudo);
  const std::string nota = "Baixa automática — retorno " + c.retorno.layout;
  Json baixadas = Json::array(), falhas = Json::array(), atualizados = Json::array(),
       rejeitados = Json::array(), linhas = Json::array();
  Contagem n;
  // Grows only after a settlement is committed, unlike n.total, which already counts the line when
  // it is judged.
  Decimal total;
  std::set<int64_t> baixados_agora;
  int sem_commit = 0;
  const auto fechar_lote = [&] {
    // A settlement may have ended the transaction already, so there may be nothing to commit.
    // After the clear, a Registro read earlier must be read again before it is changed.
    if (s.em_transacao()) s.commit();
    // O mapa de identidade não guarda os boletos já decididos: num retorno grande ele cresceria
    // até o arquivo inteiro.
    s.limpar();
    sem_commit = 0;
  };
  try {
    for (const cb::Ocorrencia& o : c.retorno.ocorrencias) {
      const Achado a = achar_boleto(c, o);
      // Relido dentro da escrita: o que outra estação (ou outra linha) gravou já conta.
      s.iniciar_escrita();
      std::optional<Registro> b = boleto_relido(s, a.boleto_id);
      const Julgamento j = julgar(o, a, b, baixados_agora);
      n.contar(j.situacao, o.valor_pago);
      Json linha = {{"linha", o.linha}, {"nosso_numero", o.nosso_numero}, {"situacao", j.situacao},
                    {"detalhe", j.detalhe}};
      // Kept as plain text because the session is cleared before the reports of a liquidation are
      // built.
      const std::string sacado = b ? boleto_service::nome_do_sacado(s, *b) : std::string();
      if (j.situacao == "liquidar") {
        // A baixa da parcela faz o próprio commit; o lote pendente vai antes, para que uma
        // baixa recusada (e desfeita) não leve junto o que já estava decidido.
        fechar_lote();
        s.iniciar_escrita();
        // The commit of the batch let other stations write, so the first judgement no longer
        // holds. If one of them settled the boleto in between, the new judgement gives "ja_pago"
        // and the line is reported with that.
        b = boleto_relido(s, a.boleto_id);
        const Julgamento de_novo = julgar(o, a, b, baixados_agora);
        if (de_novo.situacao != "liquidar") {
          linha["situacao"] = de_novo.situacao;
          linha["detalhe"] = de_novo.detalhe;
          linhas.push_back(std::move(linha));
          continue;
        }
        marcar_pago(*b, o);
        // Stays in the set even if the settlement of the instalment is refused, since the boleto
        // is marked as paid in that case too.
        baixados_agora.insert(b->id());
        const std::optional<int64_t> parcela = b->inteiro_ou_nulo("parcela_id");
        std::optional<std::string> erro;
        // A boleto not tied to an instalment is only marked as paid, and the commit below saves
        // it.
        if (parcela && *parcela > 0) {
          // O valor pago já traz juros e multa: a baixa soma exatamente o que entrou. Com
          // desconto ou abatimento informado, a parcela fecha inteira e a diferença é desconto.
          const Decimal valor = b->decimal("valor");
          // For a boleto of 100 paid with 105, of which 5 is interest, the principal is 100. The
          // min keeps any excess out of the principal.
          Decimal principal = std::min(o.valor_pago - o.juros_multa, valor);
          Decimal desconto;
          // For a boleto of 100 paid with 90 and a reported discount of 10, the principal goes
          // from 90 to 100 and the discount is 10. With no discount or rebate reported, the
          // principal stays 90 and the discount zero.
          if ((o.desconto + o.abatimento).sinal() > 0 && principal < valor) {
            desconto = valor - principal;
            principal = valor;
          }
          Json dados = {{"valor_principal", principal.texto()},
                        {"juros", o.juros_multa.texto()},
                        {"desconto", desconto.texto()},
                        {"data_pagamento", o.data.iso()},
                        {"forma_pagamento", "Boleto"},
                        {"observacoes", nota}};
          if (conta_caixa_id) dados["conta_caixa_id"] = *conta_caixa_id;
          try {
            // Sends the boleto's changes to the database before the financial service works in the
            // same session.
            s.flush();
            financeiro_service::liquidar(s, *parcela, dados);
          } catch (const ValorInvalidoError& e) {
            // Only a refusal of value becomes a failed line and lets the file go on; other
            // exceptions reach the outer catch and stop the run.
            erro = e.what();
          }
        }
        if (erro) {
          // A baixa recusada desfez a transação: o boleto pago no banco continua pago aqui, e a
          // parcela fica para o operador resolver.
          s.iniciar_escrita();
          // The status is tested again because another station may have marked the boleto as paid
          // after the rollback; its date and amount are then kept.
          if (auto outra = boleto_relido(s, a.boleto_id); outra && outra->texto("status") != "Pago") {
            marcar_pago(*outra, o);
          }
          s.commit();
          falhas.push_back({{"nosso_numero", o.nosso_numero}, {"sacado", sacado}, {"erro", *erro}});
          // The boleto is already paid at this point, so applying the same file again reports
          // "ja_pago" and does not retry the instalment.
          linha["situacao"] = "falha";
          linha["erro"] = *erro;
        } else {
          if (s.em_transacao()) s.commit();
          total += o.valor_pago;
          linha["situacao"] = "baixado";
          baixadas.push_back({{"nosso_numero", o.nosso_numero},
                              {"sacado", sacado},
                              {"valor", o.valor_pago.para_double()},
                              {"data", o.data.iso()}});
        }
        linhas.push_back(std::move(linha));
        continue;
      }
      // A situation with no entry among the effects, or a line with no boleto, changes nothing and
      // only goes into the list of lines.
      if (const cb::Efeito* e = cb::efeito(j.situacao); e && b) {
        // An empty status in the effect means that the boleto keeps its own.
        if (!e->status.empty()) b->definir("status", std::string(e->status));
        if (j.situacao == "rejeicao") {
          b->definir("motivo_rejeicao", Valor(texto::cortar(j.detalhe, 200)));
        } else if (j.situacao != "instrucao_rejeitada") {
          // The other effects erase an old rejection reason. A refused instruction leaves it as it
          // was, because it says nothing about the title's registration.
          b->definir("motivo_rejeicao", Valor{});
        }
        if (!e->instrucao.empty()) confirmar_instrucao(s, b->id(), e->instrucao);
        Json u = {{"nosso_numero", o.nosso_numero}, {"sacado", sacado}, {"situacao", j.situacao},
                  {"detalhe", j.detalhe}, {"status", b->texto("status")}};
        // Rejections appear in both lists, so u is copied here and moved only afterwards.
        if (j.situacao == "rejeicao" || j.situacao == "instrucao_rejeitada") rejeitados.push_back(u);
        atualizados.push_back(std::move(u));
        // Only lines that had an effect count towards the batch.
        if (++sem_commit >= LOTE_DE_COMMIT) fechar_lote();
      }
      linhas.push_back(std::move(linha));
    }
    // Commits the last batch, which rarely reaches the full size.
    fechar_lote();
  } catch (...) {
    // Undoes only what is not yet committed. Earlier batches and settlements remain, and a new run
    // judges their boletos by the status already saved.
    s.rollback();
    throw;
  }
  Json r{{"layout", c.retorno.layout},
         {"banco", c.retorno.banco_codigo},
         {"baixadas", std::move(baixadas)},
         {"falhas", std::move(falhas)},
         {"atualizados", std::move(atualizados)},
         {"rejeitados", std::move(rejeitados)},
         {"linhas", std::move(linhas)},
         {"total", total.para_double()},
         {"linhas_ignoradas", c.retorno.linhas_ignoradas},
         {"problemas", problemas_json(c.retorno)}};
  // Counts completed settlements; a_liquidar, from n, counts lines first judged as payable,
  // including those refused later.
  r["quantidade"] = r["baixadas"].size();
  n.escrever(r);
  return r;
}

}  // namespace quelta::cnab_service
