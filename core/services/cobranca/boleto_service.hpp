// Emissão de boletos: a única parte da cobrança que conhece o banco de dados. Pega um boleto
// gravado e a sua conta de cobrança (o cedente), tira o nosso número do contador da conta, monta
// código de barras e linha digitável, calcula os encargos, grava as instruções ao banco (baixa,
// protesto, sustação, prorrogação), muda vencimentos e gera boletos das parcelas a receber.
//
//   Json r = boleto_service::gerar_de_parcela(s, parcela_id, std::nullopt);   // gera e emite
//   Json lote = boleto_service::emitir_em_lote(s, {7, 8, 9});                 // falhas por item
//   boleto_service::alterar_vencimento(s, 7, "2027-02-10");
//
// Cada operação recebe a sessão aberta de uma thread e faz o seu próprio commit; toda recusa é
// BoletoServiceError com a frase que vai para a tela (as do pacote de boletos com o mesmo texto).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/boleto/bancos.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::documento_service {
struct DocumentoCompleto;
struct Acao;
}  // namespace quelta::documento_service

namespace quelta {

// Recusa da emissão ou da cobrança; o texto vai à tela sem mudança.
class BoletoServiceError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::boleto_service {

using database::Registro;
using database::Sessao;

// Ação do motor de documentos -> movimento da instrução ao banco.
extern const std::map<std::string, std::string, std::less<>> MOVIMENTO_DA_ACAO;
// Movimento -> rótulo mostrado ("Baixa", "Alteração de vencimento", "Protesto", ...).
extern const std::map<std::string, std::string, std::less<>> ROTULO_MOVIMENTO;

struct Encargos {
  Decimal multa;  // percentual
  Decimal juros;  // percentual ao mês
};

// Endereço do pagador como a remessa e o boleto impresso usam (vazios quando não há).
struct EnderecoPagador {
  std::string logradouro;  // rua e número juntos por ", "
  std::string bairro;
  std::string cep;
  std::string cidade;
  std::string uf;
};

// ---- Emissão -------------------------------------------------------------------------------

// Emite o boleto: {id, banco (nome), nosso_numero (impresso), linha_digitavel, codigo_barras,
// conferido_com_boleto_real}. Contador da conta e boleto vão no mesmo commit.
Json emitir(Sessao& s, int64_t boleto_id);
// Multa e juros do boleto: o do boleto quando não é nulo (zero é isenção), senão o da conta.
Encargos encargos(const Registro& boleto, const Registro& conta);
// Verdadeiro quando o banco conhece o boleto: foi para um arquivo de remessa e não voltou
// rejeitado.
bool foi_registrado(const Registro& boleto);

// ---- Instruções ao banco -------------------------------------------------------------------

// {instrucao, ja_pendente (quando há instrução), detalhe}. Faz commit.
Json registrar_instrucao(Sessao& s, int64_t boleto_id, std::string_view movimento,
                         std::string_view motivo = "",
                         const std::optional<Instante>& novo_vencimento = std::nullopt);
// {movimento, rotulo, detalhe} da instrução pendente mais recente, ou null quando não há.
Json instrucao_pendente(Sessao& s, int64_t boleto_id);
// Efeito "instrucao_banco" das ações da entrada "boletos": grava a instrução sem commit, para
// que ela e o novo status do boleto entrem na mesma transação do motor. Devolve o detalhe.
std::string instruir_banco(Sessao& s, documento_service::DocumentoCompleto& d,
                           const documento_service::Acao& a);

// ---- Boletos das parcelas ------------------------------------------------------------------

Json gerar_de_parcela(Sessao& s, int64_t parcela_id, std::optional<int64_t> conta_cobranca_id,
                      bool emitir_agora = true);
// Linhas {id, cliente, documento, parcela, descricao, vencimento, valor}.
Json parcelas_sem_boleto(Sessao& s, std::optional<int64_t> cliente_id, int64_t limite = 200);
// {gerados, falhas [{parcela_id, erro}], quantidade, valor_total}.
Json gerar_em_lote(Sessao& s, const std::vector<int64_t>& parcelas,
                   std::optional<int64_t> conta_cobranca_id);

// ---- Lotes ---------------------------------------------------------------------------------

// Linhas {id, documento, sacado, vencimento, valor}; emitidos acrescenta nosso_numero e enviado.
Json pendentes_de_emissao(Sessao& s, std::optional<int64_t> conta_id, int64_t limite = 300);
Json emitidos(Sessao& s, std::optional<int64_t> conta_id, int64_t limite = 300);
// Roda `operacao` em cada boleto, na ordem; a falha de um desfaz o que ele deixou sem commit e
// fica em `falhas` [{id, documento, erro}] sem parar a fila. {operacao, feitos, falhas, quantidade}.
Json em_lote(Sessao& s, const std::vector<int64_t>& ids, const std::string& rotulo,
             const std::function<Json(Sessao&, int64_t)>& operacao);
Json emitir_em_lote(Sessao& s, const std::vector<int64_t>& ids);

// ---- Vencimento ----------------------------------------------------------------------------

// {id, de, para, linha_digitavel, instrucao, avisos}. `novo` é texto ISO (os 10 primeiros
// caracteres) ou um instante.
Json alterar_vencimento(Sessao& s, int64_t boleto_id, const Json& novo);

// ---- Entrega: boleto impresso ---------------------------------------------------------------

// Textos dos encargos que o pagador lê ("Após o vencimento, multa de 2%."); encargo que arredonda
// a zero não sai.
std::vector<std::string> textos_dos_encargos(const Encargos& e);
// Os bytes do PDF de um boleto emitido e pagável.
std::string gerar_pdf(Sessao& s, int64_t boleto_id);
// Vários boletos num PDF, um por página na ordem dada, com os bytes em `conteudo`; responde
// {quantidade, falhas [{id, documento, erro}]}. Nenhum imprimível: BoletoServiceError.
Json pdf_em_lote(Sessao& s, const std::vector<int64_t>& ids, std::string& conteudo);
// Nome sugerido do arquivo de um boleto: "boleto-{nosso_numero}.pdf" (o id sem nosso número).
std::string nome_do_pdf(const Registro& boleto);

// ---- Entrega: Pix do banco e e-mail ---------------------------------------------------------

// Anexa o payload Pix que o banco deu, conferido contra o valor do boleto: {id, txid, url,
// valor, detalhe}. O payload nunca é gerado aqui.
Json registrar_pix(Sessao& s, int64_t boleto_id, std::string_view payload);
// {id, detalhe}.
Json remover_pix(Sessao& s, int64_t boleto_id);
// Os e-mails da pessoa do boleto, aparados, sem vazios, na ordem gravada.
std::vector<std::string> emails_do_cliente(Sessao& s, const Registro& boleto);
// Envia o boleto em PDF: `destinatarios` texto, lista ou null (os e-mails do cliente).
// {id, para, assunto, anexo, detalhe, destinatarios}.
Json enviar_por_email(Sessao& s, int64_t boleto_id, const Json& destinatarios);
// O executor de lotes sobre enviar_por_email com os e-mails de cada cliente.
Json enviar_em_lote(Sessao& s, const std::vector<int64_t>& ids);

// ---- Para a remessa, o retorno e o boleto impresso -----------------------------------------

// A conta de cobrança do boleto: a dele; sem conta (boleto ainda não emitido), a primeira ativa.
Registro conta_do_boleto(Sessao& s, const Registro& boleto);
// O banco da conta (BoletoServiceError com o texto do pacote quando não é suportado).
const boleto::Banco& banco_da_conta(const Registro& conta);
// Os dados bancários da conta que o campo livre usa.
boleto::Cedente cedente_da_conta(const Registro& conta);
// Primeiro endereço da pessoa do boleto.
EnderecoPagador endereco_do_pagador(Sessao& s, const Registro& boleto);
// Nome e CPF/CNPJ do pagador: os do boleto quando preenchidos, senão os da pessoa.
std::string nome_do_sacado(Sessao& s, const Registro& boleto);
std::string documento_do_sacado(Sessao& s, const Registro& boleto);

}  // namespace quelta::boleto_service
