#pragma once
// The reserved rows that stock adjustments, counter sales and number voidings post
// against: each routine looks its row up, inserts it when missing (OpenQuery, so two
// programs racing to insert the same fixed key both succeed) and returns its key.
// They never stop the caller: a failed insert writes its day-log line and the fixed
// key is returned all the same. Rows whose key is drawn from SEQUENCES are the
// exception: without a row there is no key, and they return 0. Never throw; UI thread
// (or the caller's one thread) per connection.

#include <QString>

class DbConnection;

// Fixed keys that searches and lists leave out.
inline constexpr int kStockAdjustKey = 999999;   // supplier, customer, operation type, payment
inline constexpr int kFinalConsumerKey = 888888; // customer, fiscal-coupon operation type
inline constexpr int kNumberVoidingKey = 777777; // operation type of NF-e number voidings

// SUPPLIER 999999 'AJUSTE DE ESTOQUE' in city `cityId`; returns 999999. Failure line
// "Erro ao atualizar Supplier Ajuste de Entrada".
int EnsureAdjustSupplier(DbConnection& connection, int cityId);

// Kind "S": PEOPLE 999999 'AJUSTE DE ESTOQUE'; any other kind: PEOPLE 888888
// 'CONSUMIDOR FINAL - ECF'; both in city `cityId`. Returns the key; a failed insert
// logs "Erro ao atualizar People Ajuste de Saida", a failed lookup gives 0.
int EnsureAdjustPeople(DbConnection& connection, int cityId, const QString& kind);

// Kind "I": 777777 'INUTILIZAÇÃO DE NFE'; empty kind: 999999 'AJUSTE DE ESTOQUE';
// kind "E": the highest active counter-sale type (TPT_GERECF 'S' or
// TPT_TYPEOPERATION 8), created with a key from SEQUENCES when there is none; any
// other kind: 888888 'EMISSOR CUPOM FISCAL'. Failure line "Erro ao atualizar
// TypeOperation Ajuste de Saida".
int EnsureAdjustTypeOperation(DbConnection& connection, const QString& kind);

// Empty description: PAYMENT 999999 'AJUSTE DE ESTOQUE'; otherwise the PAY_ID of the
// payment with exactly that description (any status), created with a key from
// SEQUENCES when there is none. Failure line "Erro ao atualizar Payment Ajuste de Saida".
int EnsureAdjustPayment(DbConnection& connection, const QString& description);
