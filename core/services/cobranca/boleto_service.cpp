// Emissão, encargos, instruções ao banco e mudança de vencimento dos boletos.
//
// O nosso número sai do contador da conta dentro da transação de escrita (BEGIN IMMEDIATE) que
// também grava o boleto: duas emissões da mesma conta, deste programa ou do ponto de venda, ficam
// em fila na trava do arquivo e a segunda lê o contador já avançado pela primeira. Falhou a
// emissão, o rollback devolve o número.
#include "core/services/cobranca/boleto_service.hpp"

#include <nlohmann/json.hpp>

#include "core/boleto/nucleo.hpp"
#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/cobranca/detalhe.hpp"
#include "core/services/documentos/documento_service.hpp"

namespace quelta::boleto_service {

const std::map<std::string, std::string, std::less<>> MOVIMENTO_DA_ACAO{
    {"cancelar", "Baixa"},
    {"baixar", "Baixa"},
    {"protestar", "Protestar"},
    {"sustar_protesto", "SustarProtesto"},
};

const std::map<std::string, std::string, std::less<>> ROTULO_MOVIMENTO{
    {"Baixa", "Baixa"},
    {"AlterarVencimento", "Alteração de vencimento"},
    {"Protestar", "Protesto"},
    {"SustarProtesto", "Sustação de protesto"},
};

namespace detail {

void recusar(const std::string& mensagem) { throw BoletoServiceError(mensagem); }

std::optional<Registro> reler(Sessao& s, std::string_view tabela, int64_t id) {
  return s.consulta(tabela).onde("id", "=", id).recarregar().primeiro();
}

Registro carregar_boleto(Sessao& s, int64_t boleto_id) {
  auto b = reler(s, "boletos", boleto_id);
  if (!b) recusar("Boleto " + std::to_string(boleto_id) + " não encontrado.");
  return *b;
}

std::string minusculo(const std::string& t) { return texto::minusculas(t); }

bool emitido(const Registro& b) { return !b.texto_ou_nulo("codigo_barras").value_or("").empty(); }

std::string documento_do_boleto(const Registro& b) {
  const std::string n = b.texto_ou_nulo("numero_documento").value_or("");
  return n.empty() ? std::to_string(b.id()) : n;
}

Json registrar(Sessao& s, Registro& boleto, std::string_view movimento, std::string_view motivo,
               const std::optional<Instante>& novo_vencimento) {
  const auto rot = ROTULO_MOVIMENTO.find(movimento);
  if (rot == ROTULO_MOVIMENTO.end()) recusar("Movimento desconhecido: " + std::string(movimento) + ".");
  const std::string& rotulo = rot->second;
  if (!foi_registrado(boleto))
    return {{"instrucao", false},
            {"detalhe", "O título não chegou a ser registrado no banco; nada precisa ser instruído."}};
  auto pendente = s.consulta("instrucoes_boleto")
                      .onde("boleto_id", "=", boleto.id())
                      .onde("movimento", "=", std::string(movimento))
                      .onde("status", "=", "Pendente")
                      .onde("ativo", "=", true)
                      .ordenar("id", true)
                      .recarregar()
                      .primeiro();
  if (pendente) {
    // Uma segunda prorrogação antes da remessa: o banco tem de registrar a data que o código de
    // barras agora carrega, não a da primeira.
    if (novo_vencimento && movimento == "AlterarVencimento") {
      pendente->definir("novo_vencimento", *novo_vencimento);
      return {{"instrucao", true}, {"ja_pendente", true},
              {"detalhe", rotulo + " já estava pendente de envio; a data foi atualizada para " +
                              novo_vencimento->data().br() + "."}};
    }
    return {{"instrucao", true}, {"ja_pendente", true}, {"detalhe", rotulo + " já estava pendente de envio."}};
  }
  Registro i = s.novo("instrucoes_boleto");
  i.definir("boleto_id", boleto.id());
  i.definir("movimento", std::string(movimento));
  const std::string m = texto::aparar(motivo);
  i.definir("motivo", m.empty() ? Valor{} : Valor(texto::cortar(m, 200)));
  i.definir("novo_vencimento", novo_vencimento ? Valor(*novo_vencimento) : Valor{});
  i.definir("status", "Pendente");
  s.flush();
  return {{"instrucao", true}, {"ja_pendente", false}, {"detalhe", rotulo + " será enviada na próxima remessa."}};
}

}  // namespace detail

using detail::recusar;

// ---- Conta, banco e pagador ----------------------------------------------------------------

Registro conta_do_boleto(Sessao& s, const Registro& boleto) {
  if (auto id = boleto.inteiro_ou_nulo("conta_cobranca_id")) {
    if (auto c = detail::reler(s, "contas_cobranca", *id)) return *c;
    recusar("A conta de cobrança " + std::to_string(*id) + " do boleto não existe mais.");
  }
  auto q = s.consulta("contas_cobranca").onde("ativo", "=", true).ordenar("id").recarregar();
  // Um boleto já emitido sem conta (gravado por outro programa) só serve com uma conta do banco
  // que está no código de barras; a primeira conta ativa pode ser de outro banco.
  if (detail::emitido(boleto)) q.onde("banco", "=", boleto.texto("banco"));
  auto c = q.primeiro();
  if (!c)
    recusar("Nenhuma conta de cobrança cadastrada. Cadastre o cedente em Cadastros ▸ Contas de Cobrança antes "
            "de emitir boletos.");
  return *c;
}

const boleto::Banco& banco_da_conta(const Registro& conta) {
  try {
    return boleto::obter(conta.texto("banco"));
  } catch (const boleto::BoletoError& e) {
    throw BoletoServiceError(e.what());
  }
}

boleto::Cedente cedente_da_conta(const Registro& conta) {
  return {.banco = conta.texto("banco"),
          .agencia = conta.texto("agencia"),
          .conta = conta.texto("conta"),
          .carteira = conta.texto("carteira"),
          .convenio = conta.texto_ou_nulo("convenio").value_or(""),
          .codigo_cedente = conta.texto_ou_nulo("codigo_cedente").value_or("")};
}

namespace {

std::optional<Registro> pessoa_do_boleto(Sessao& s, const Registro& b) {
  if (auto id = b.inteiro_ou_nulo("cliente_id")) return s.obter("pessoas", *id);
  return std::nullopt;
}

std::string do_boleto_ou_da_pessoa(Sessao& s, const Registro& b, const char* campo_boleto,
                                   const char* campo_pessoa) {
  const std::string proprio = texto::aparar(b.texto_ou_nulo(campo_boleto).value_or(""));
  if (!proprio.empty()) return proprio;
  auto p = pessoa_do_boleto(s, b);
  return p ? p->texto_ou_nulo(campo_pessoa).value_or("") : "";
}

}  // namespace

EnderecoPagador endereco_do_pagador(Sessao& s, const Registro& boleto) {
  auto id = boleto.inteiro_ou_nulo("cliente_id");
  if (!id) return {};
  auto e = s.consulta("pessoa_enderecos").onde("pessoa_id", "=", *id).ordenar("id").primeiro();
  if (!e) return {};
  std::string logradouro = e->texto_ou_nulo("logradouro").value_or("");
  const std::string numero = e->texto_ou_nulo("numero").value_or("");
  if (!numero.empty()) logradouro = logradouro.empty() ? numero : logradouro + ", " + numero;
  return {.logradouro = logradouro,
          .bairro = e->texto_ou_nulo("bairro").value_or(""),
          .cep = e->texto_ou_nulo("cep").value_or(""),
          .cidade = e->texto_ou_nulo("cidade").value_or(""),
          .uf = e->texto_ou_nulo("uf").value_or("")};
}

std::string nome_do_sacado(Sessao& s, const Registro& boleto) {
  return do_boleto_ou_da_pessoa(s, boleto, "sacado", "nome_razao_social");
}

std::string documento_do_sacado(Sessao& s, const Registro& boleto) {
  return do_boleto_ou_da_pessoa(s, boleto, "sacado_cpf_cnpj", "cpf_cnpj");
}

// ---- Emissão -------------------------------------------------------------------------------

Encargos encargos(const Registro& boleto, const Registro& conta) {
  // Zero no boleto é isenção escolhida: só o nulo cai no padrão da conta.
  auto escolher = [&](const char* do_boleto, const char* da_conta) {
    if (auto v = boleto.decimal_ou_nulo(do_boleto)) return *v;
    return conta.decimal_ou_nulo(da_conta).value_or(Decimal{});
  };
  return {escolher("multa", "multa_percentual"), escolher("juros", "juros_mora_mensal")};
}

bool foi_registrado(const Registro& boleto) {
  // Rejeitado na entrada, o título não existe no banco, mesmo tendo ido num arquivo.
  return !boleto.nulo("remessa_boleto_id") && boleto.texto("status") != "Rejeitado";
}

Json detail::emitir_sem_commit(Sessao& s, int64_t boleto_id) {
  {
    s.iniciar_escrita();
    Registro b = detail::carregar_boleto(s, boleto_id);
    const std::string status = b.texto("status");
    if (status == "Pago" || status == "Cancelado")
      recusar("Boleto já está " + detail::minusculo(status) + " e não pode ser reemitido.");
    if (!b.texto_ou_nulo("linha_digitavel").value_or("").empty())
      recusar("Este boleto já foi emitido. Para alterar valor ou vencimento, cancele e emita outro.");
    const std::optional<Decimal> valor = b.decimal_ou_nulo("valor");
    if (!valor || valor->sinal() <= 0) recusar("Informe o valor do boleto antes de emitir.");

    // A conta (e o contador) relida dentro da escrita: outro processo pode tê-lo avançado.
    Registro conta = conta_do_boleto(s, b);
    const boleto::Banco& banco = banco_da_conta(conta);
    const boleto::Cedente cedente = cedente_da_conta(conta);
    const int64_t sequencial = conta.inteiro_ou_nulo("proximo_nosso_numero").value_or(1);
    conta.definir("proximo_nosso_numero", sequencial + 1);
    s.flush();

    std::string nosso_numero, barras, linha;
    try {
      nosso_numero = banco.nosso_numero(cedente, sequencial);
      const std::string livre = banco.campo_livre(cedente, nosso_numero);
      barras = boleto::montar_codigo_barras(banco.codigo, *b.instante("data_vencimento"), *valor, livre);
      linha = boleto::linha_digitavel(barras);
    } catch (const boleto::BoletoError& e) {
      throw BoletoServiceError(e.what());
    }
    // Um nosso número repetido na mesma conta faria o banco confundir dois títulos (o contador
    // foi editado para trás, ou passou da largura que o banco aceita e o corte o repetiria).
    // O "+" tira a conta da escolha de índice: numa conta com muitos boletos, procurar pela conta
    // percorreria todos eles; pelo nosso número acha uma ou duas linhas.
    if (s.consulta("boletos")
            .onde("nosso_numero", "=", nosso_numero)
            .onde_sql("+conta_cobranca_id = ?", {Valor(conta.id())})
            .onde("id", "<>", b.id())
            .existe())
      recusar("O nosso número " + nosso_numero + " já foi usado em outro boleto da conta " + conta.texto("nome") +
              ". Confira o campo Próximo nosso número da conta de cobrança.");

    b.definir("banco", conta.texto("banco"));
    b.definir("carteira", conta.texto("carteira"));
    b.definir("conta_cobranca_id", conta.id());
    b.definir("nosso_numero", nosso_numero);
    b.definir("codigo_barras", barras);
    b.definir("linha_digitavel", linha);
    if (status != "Remessa") b.definir("status", "Emitido");
    s.flush();
    return Json{{"id", b.id()},
                {"banco", std::string(banco.nome)},
                {"nosso_numero", boleto::nosso_numero_impresso(banco, cedente, nosso_numero)},
                {"linha_digitavel", linha},
                {"codigo_barras", barras},
                {"conferido_com_boleto_real", banco.conferido_com_boleto_real}};
  }
}

Json emitir(Sessao& s, int64_t boleto_id) {
  return detail::desfazendo(s, [&] {
    Json r = detail::emitir_sem_commit(s, boleto_id);
    s.commit();
    return r;
  });
}

// ---- Instruções ao banco -------------------------------------------------------------------

Json registrar_instrucao(Sessao& s, int64_t boleto_id, std::string_view movimento, std::string_view motivo,
                         const std::optional<Instante>& novo_vencimento) {
  return detail::desfazendo(s, [&] {
    s.iniciar_escrita();
    Registro b = detail::carregar_boleto(s, boleto_id);
    Json r = detail::registrar(s, b, movimento, motivo, novo_vencimento);
    s.commit();
    return r;
  });
}

Json instrucao_pendente(Sessao& s, int64_t boleto_id) {
  auto i = s.consulta("instrucoes_boleto")
               .onde("boleto_id", "=", boleto_id)
               .onde("status", "=", "Pendente")
               .onde("ativo", "=", true)
               .ordenar("id", true)
               .primeiro();
  if (!i) return nullptr;
  const std::string movimento = i->texto("movimento");
  const auto rot = ROTULO_MOVIMENTO.find(movimento);
  const std::string rotulo = rot == ROTULO_MOVIMENTO.end() ? movimento : rot->second;
  return Json{{"movimento", movimento},
              {"rotulo", rotulo},
              {"detalhe", rotulo + " pendente: será enviada na próxima remessa ao banco."}};
}

std::string instruir_banco(Sessao& s, documento_service::DocumentoCompleto& d, const documento_service::Acao& a) {
  const auto mov = MOVIMENTO_DA_ACAO.find(a.chave);
  if (mov == MOVIMENTO_DA_ACAO.end()) return "";
  // Sem commit aqui: a instrução e o novo status do boleto vão juntos no commit do motor.
  return detail::registrar(s, d.cabecalho, mov->second, a.rotulo, std::nullopt)["detalhe"].get<std::string>();
}

// ---- Vencimento ----------------------------------------------------------------------------

Json alterar_vencimento(Sessao& s, int64_t boleto_id, const Json& novo) {
  return detail::desfazendo(s, [&] {
    s.iniciar_escrita();
    Registro b = detail::carregar_boleto(s, boleto_id);
    const std::string status = b.texto("status");
    if (status == "Pago" || status == "Cancelado")
      recusar("Boleto já está " + detail::minusculo(status) + "; não há vencimento a alterar.");
    if (!detail::emitido(b)) recusar("Emita o boleto antes: sem código de barras não há o que prorrogar.");
    const std::string escrito = novo.is_string() ? novo.get<std::string>() : novo.dump();
    const std::optional<Data> dia = novo.is_string() ? Data::tentar_iso(escrito.substr(0, 10)) : std::nullopt;
    if (!dia) recusar("Data inválida: " + escrito + ".");
    const Instante para = Instante::de_data(*dia);
    const Data de = b.instante("data_vencimento")->data();
    if (de == *dia) recusar("O vencimento informado é o mesmo que já está no título.");

    // O campo livre e o banco saem do código já emitido, não da conta como está hoje: o nosso
    // número, a agência e a conta que o banco conhece são os daquele código, mesmo que a conta de
    // cobrança tenha sido editada depois. Só o fator de vencimento muda.
    const std::string antigo = b.texto("codigo_barras");
    std::string barras, linha;
    try {
      if (antigo.size() != 44) throw boleto::BoletoError("Código de barras gravado inválido: " + antigo + ".");
      barras = boleto::montar_codigo_barras(antigo.substr(0, 3), para, b.decimal("valor"), antigo.substr(19));
      linha = boleto::linha_digitavel(barras);
    } catch (const boleto::BoletoError& e) {
      throw BoletoServiceError(e.what());
    }
    const bool tinha_pix = !b.texto_ou_nulo("pix_payload").value_or("").empty();
    b.definir("data_vencimento", para);
    b.definir("codigo_barras", barras);
    b.definir("linha_digitavel", linha);
    b.definir("pix_payload", Valor{});
    b.definir("pix_txid", Valor{});
    // Instrução e código novo no mesmo commit: nunca um sem o outro.
    Json instrucao = detail::registrar(s, b, "AlterarVencimento", "Prorrogação de vencimento", para);
    s.commit();
    Json avisos = Json::array({"A segunda via com a data nova precisa chegar ao cliente: o boleto anterior tem o "
                               "vencimento antigo no código de barras."});
    if (tinha_pix) avisos.push_back("O QR Pix foi removido — peça ao banco o código da cobrança com o vencimento novo.");
    return Json{{"id", b.id()},          {"de", de.br()},
                {"para", dia->br()},     {"linha_digitavel", linha},
                {"instrucao", instrucao["detalhe"]}, {"avisos", avisos}};
  });
}

}  // namespace quelta::boleto_service
