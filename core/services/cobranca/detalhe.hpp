// Interno da cobrança: o que a emissão, as parcelas, os lotes e a entrega do boleto repartem
// (leitura do boleto dentro da escrita, recusa, rollback da operação, gravação da instrução).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/cobranca/boleto_service.hpp"

namespace quelta::boleto_service::detail {

[[noreturn]] void recusar(const std::string& mensagem);
// A linha como está no arquivo agora (o mapa de identidade da sessão pode guardar uma cópia de
// antes da escrita, de outra sessão ou do ponto de venda), ou vazio.
std::optional<Registro> reler(Sessao& s, std::string_view tabela, int64_t id);
// O boleto relido do arquivo; ausente: "Boleto {id} não encontrado.".
Registro carregar_boleto(Sessao& s, int64_t boleto_id);
std::string minusculo(const std::string& t);
// Tem código de barras.
bool emitido(const Registro& b);
// Número do documento, ou o id.
std::string documento_do_boleto(const Registro& b);
// A emissão inteira dentro da transação de escrita aberta, gravada (flush) sem commit; recusas
// lançadas antes de qualquer mudança que não seja gravada, para o lote desfazer só o item.
Json emitir_sem_commit(Sessao& s, int64_t boleto_id);
// Recusa o boleto que não se cobra (pago, cancelado, baixado) e, com `sem_codigo`, o não emitido.
void exigir_pagavel(const Registro& b, const std::string& sem_codigo);
// A instrução ao banco, gravada (flush) sem commit: quem chama decide a transação.
Json registrar(Sessao& s, Registro& boleto, std::string_view movimento, std::string_view motivo,
               const std::optional<Instante>& novo_vencimento);

// Roda a operação; qualquer falha desfaz o que ela deixou sem commit. Recusas de valor do pacote
// de boletos e de outros serviços chegam como BoletoServiceError com o mesmo texto.
template <class F>
auto desfazendo(Sessao& s, F&& corpo) {
  try {
    return corpo();
  } catch (const BoletoServiceError&) {
    s.rollback();
    throw;
  } catch (const ValorInvalidoError& e) {
    s.rollback();
    throw BoletoServiceError(e.what());
  } catch (...) {
    s.rollback();
    throw;
  }
}

}  // namespace quelta::boleto_service::detail
