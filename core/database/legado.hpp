// Migração da instalação antiga de arquivo único (quelta_pdv.db) para o banco da instalação e
// o banco próprio da empresa. Roda no fim de inicializar_global.
//
//   migrar_instalacao_legada();  // só inicializar_global chama; da thread da partida
//
// Resiste a uma queda em qualquer ponto (a próxima partida retoma pelo diário em
// "quelta_pdv.db.migracao") e ao programa de ponto de venda com o arquivo aberto (a migração
// fica para uma partida em que ele esteja fechado).
#pragma once

namespace quelta::database {

void migrar_instalacao_legada();

}  // namespace quelta::database
